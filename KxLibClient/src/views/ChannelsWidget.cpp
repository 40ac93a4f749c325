/*
 * Fills the base view's grid for the controller's current outputs: it builds the widgets of a
 * channel, copies set point, trigger choice and measurements out of the model, and writes the
 * first two back. The base class drives this through the hooks: PrepareRows first, then CreateRow
 * per index, later the read and write hooks. m_channelRows runs parallel to the base's own rows
 * and points to widgets which the base deletes, so RowsRemoved has to drop the entries. Currents
 * are amperes in the model and milliamperes in the widgets.
 */
#include "views/ChannelsWidget.h"

#include <cmath>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>

#include "views/ParameterUnits.h"
#include "views/ViewSupport.h"

namespace kxlib {

CChannelsWidget::CChannelsWidget(QWidget* parent, Qt::WindowFlags flags)
    : COutputRowsWidget(parent, flags, "CChannelsWidget",
                        {tr("Current\n[mA]"), tr("Trigger"), tr("Measured\nCurrent [mA]"),
                         tr("Measured\nVoltage [V]")})
{}

int CChannelsWidget::OutputCount(const IKxPhysOutput& outputs) const
{
    return outputs->GetCurrentOutputsCount();
}

// Runs before the first CreateRow, which needs m_triggerCount to fill its combo box. The header
// takes its range from output 0 alone, while each spin box later gets the limits of its own
// output. Without a range the header keeps its present text.
void CChannelsWidget::PrepareRows(const IKxPhysOutput& outputs)
{
    const IKxTiming timing = m_model->GetTiming();
    m_triggerCount = timing ? timing->GetTriggerInputCount() : 0;
    const IRangeValue range = outputs->GetCurrentOutputParams(0);
    if (range)
        FirstHeader()->setText(tr("Current\n%1[mA]")
                                   .arg(units::RangeText(range->GetMin() * units::kCurrentFactor,
                                                         range->GetMax() * units::kCurrentFactor)));
}

COutputRowsWidget::RowWidgets CChannelsWidget::CreateRow(int i)
{
    m_channelRows.emplace_back();
    // Valid only within this call: the next emplace_back may move the elements.
    CurrentChannel& row = m_channelRows.back();
    row.nameLabel = new QLabel(tr("Load Channel %1").arg(i + 1));
    // Later named after the circuit description from the lighthead's EEPROM.
    row.nameLabel->setTextFormat(Qt::PlainText);

    row.currentSB = new QDoubleSpinBox;
    row.currentSB->setDecimals(0);
    row.currentSB->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row.currentSB->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    row.currentSB->setToolTip(ViewToolTip("Current of the outgoing strobe on this channel."));

    row.triggerCB = new QComboBox;
    for (int t = 0; t < m_triggerCount; ++t)
        row.triggerCB->addItem(tr("Trigger %1").arg(t + 1), QVariant());
    // Row i starts on input i: with 4 inputs, rows 0 to 3 select Trigger 1 to 4 and row 4 starts
    // with no selection.
    row.triggerCB->setCurrentIndex(i < m_triggerCount ? i : -1);
    row.triggerCB->setToolTip(ViewToolTip("Assigned Trigger Input which triggers this channel."));

    row.currentLabel = new QLabel(QString::asprintf("%.1f", 0.0));
    SetUpValueLabel(row.currentLabel, Qt::AlignRight | Qt::AlignVCenter);
    row.currentLabel->setToolTip(ViewToolTip("Current that is measured at channel output."));
    row.voltageLabel = new QLabel(QString::asprintf("%.1f", 0.0));
    SetUpValueLabel(row.voltageLabel, Qt::AlignRight | Qt::AlignVCenter);
    row.voltageLabel->setToolTip(ViewToolTip("Voltage that is measured at channel output."));

    return {row.nameLabel, row.currentSB, row.triggerCB, row.currentLabel, row.voltageLabel};
}

void CChannelsWidget::RowsRemoved()
{
    m_channelRows.clear();
}

void CChannelsWidget::GetRowFromModel(const IKxPhysOutput& outputs, int i)
{
    // The index needs no check here: the base passes only indices below its row count, and
    // CreateRow added one entry for each of those rows.
    CurrentChannel& row = m_channelRows[static_cast<size_t>(i)];

    int lightheadIndex = -1;
    int circuitIndex = -1;
    if (outputs->GetCircuitIndex(i, lightheadIndex, circuitIndex)) {
        IKxLighthead lighthead = m_model->GetLighthead(lightheadIndex);
        // A missing lighthead or circuit ends in an empty description, and the label then keeps
        // the text it has. A description "Ring" at index 2 reads "Ring (Ch3)".
        IKxLightheadCircuit circuit =
            lighthead ? lighthead->GetCircuit(circuitIndex) : IKxLightheadCircuit();
        const std::string description = circuit ? circuit->GetDescription() : std::string();
        if (!description.empty())
            row.nameLabel->setText(QString::fromStdString(description)
                                   + QString::asprintf(" (Ch%d)", i + 1));
    }

    const IRangeValue range = outputs->GetCurrentOutputParams(i);
    if (range) {
        // The range goes in before the value, because setValue clips to the range in force. A set
        // point of 0.0126 A is 12.6 mA and shows as 13.
        row.currentSB->setRange(units::MilliamperesShown(range->GetMin()),
                                units::MilliamperesShown(range->GetMax()));
        row.currentSB->setValue(units::MilliamperesShown(range->GetValue()));
    }

    // An index that names no trigger input of the list selects nothing.
    const int trigger = outputs->GetTriggerIndex(i);
    row.triggerCB->setCurrentIndex(trigger >= 0 && trigger < row.triggerCB->count() ? trigger : -1);

    GetRowStatusFromModel(outputs, i);
}

// Serves both the full read and the status read, so it may touch only the measured values; setting
// the spin box here would overwrite an edit not yet sent.
void CChannelsWidget::GetRowStatusFromModel(const IKxPhysOutput& outputs, int i)
{
    CurrentChannel& row = m_channelRows[static_cast<size_t>(i)];
    row.currentLabel->setText(
        QString::asprintf("%0.1f", outputs->GetLoadCurrentMeasure(i) * units::kCurrentFactor));
    row.voltageLabel->setText(QString::asprintf("%0.1f", outputs->GetLoadVoltageMeasure(i)));
}

void CChannelsWidget::SetRowToModel(IKxPhysOutput& outputs, int i)
{
    const CurrentChannel& row = m_channelRows[static_cast<size_t>(i)];
    IRangeValue range = outputs->GetCurrentOutputParams(i);
    if (range)
        range->SetValue(
            units::AmperesWritten(static_cast<int>(std::trunc(row.currentSB->value()))));
    // A channel with no trigger selected keeps the input the model holds:
    // -1 would reach the device as an input that does not exist.
    const int trigger = row.triggerCB->currentIndex();
    if (trigger >= 0)
        outputs->SetTriggerIndex(i, trigger);
}

// The mode is not stored, so rows built later start enabled until this is called again. An unknown
// mode changes nothing.
void CChannelsWidget::SetEnableDisableChannels(int mode)
{
    switch (mode) {
    case RM_OFF:
        SetCurrentChannels(false);
        break;
    case RM_EXTERNAL_TRIGGER:
    case RM_EXTERNAL_SWITCH:
    case RM_INTERNAL_TRIGGER:
        SetCurrentChannels(true);
        for (CurrentChannel& row : m_channelRows)
            row.triggerCB->setEnabled(true);
        break;
    case RM_CONTINUOUS:
    case RM_SOFTWARE_TRIGGER:
        // Enabling the rows also enables their trigger boxes, so the loop that disables these has
        // to come after it.
        SetCurrentChannels(true);
        for (CurrentChannel& row : m_channelRows)
            row.triggerCB->setEnabled(false);
        break;
    default:
        break;
    }
}

void CChannelsWidget::SetCurrentChannels(bool enable)
{
    SetRowsEnabled(enable);
}

} // namespace kxlib

/*
 * Fills in the per-output steps that COutputRowsWidget declares, so that each voltage output of
 * the attached controller gets one row of widgets. PrepareRows derives the decimals that CreateRow
 * and GetRowFromModel use, so it has to run before them. Voltages come from the model multiplied
 * by kVoltageFactor and SetRowToModel divides by the same factor on the way back. m_outputRows is
 * indexed by output number in all row methods.
 */
#include "views/SwitchesWidget.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>

#include "views/ParameterUnits.h"
#include "views/ViewSupport.h"

namespace kxlib {

CSwitchesWidget::CSwitchesWidget(QWidget* parent, Qt::WindowFlags flags)
    : COutputRowsWidget(parent, flags, "CSwitchesWidget",
                        {tr("Max Voltage\n[V]"), tr("Optimal\nAutosense"),
                         tr("Output\nVoltage [V]"), tr("Measured\nVoltage [V]")})
{}

int CSwitchesWidget::OutputCount(const IKxPhysOutput& outputs) const
{
    return outputs->GetVoltageOutputsCount();
}

void CSwitchesWidget::PrepareRows(const IKxPhysOutput& outputs)
{
    // Controllers with an FSBL version are of the binary family, which keeps
    // a voltage as a float; the text and serial families keep whole volts,
    // so a decimal shown there would not be what the device stores.
    m_voltageDecimals = units::VoltageDecimals(!m_model->GetFsblVersion().empty());

    // The header takes its range from output 0 alone, while GetRowFromModel gives each spin box
    // the range of its own output.
    const IRangeValue range = outputs->GetVoltageOutputParams(0);
    if (range) {
        // Whole volts that lie inside the range: the header never offers
        // more than the spin box accepts (48.5 V shows as 48, not 49).
        const units::DoubleRange whole = units::InwardRange(
            range->GetMin() * units::kVoltageFactor, range->GetMax() * units::kVoltageFactor, 0);
        FirstHeader()->setText(
            tr("Max Voltage\n%1[V]").arg(units::RangeText(whole.minimum, whole.maximum)));
    }
}

COutputRowsWidget::RowWidgets CSwitchesWidget::CreateRow(int i)
{
    // Rows are appended, so entry i belongs to output i only if rows are created in ascending
    // order from 0 on an empty vector. The reference below holds only until the next append.
    m_outputRows.emplace_back();
    VoltageOutput& row = m_outputRows.back();
    row.nameLabel = new QLabel(tr("Voltage Output %1").arg(i + 1));
    row.voltageSB = new QDoubleSpinBox;
    row.voltageSB->setDecimals(m_voltageDecimals);
    row.voltageSB->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    row.voltageSB->setToolTip(ViewToolTip("Output voltage for all channels."));
    row.autosenseCB = new QCheckBox;
    row.autosenseCB->setToolTip(
        ViewToolTip("Determines the optimal output voltage for the parameterized currents."));
    row.optimalLabel = new QLabel(QString::asprintf("%.0f", 0.0));
    SetUpValueLabel(row.optimalLabel);
    row.optimalLabel->setToolTip(
        ViewToolTip("Nominal output voltage, optimized by Optimal Autosense (if enabled)."));
    row.measuredLabel = new QLabel(QString::asprintf("%.1f", 0.0));
    SetUpValueLabel(row.measuredLabel);
    row.measuredLabel->setToolTip(ViewToolTip("Effective output voltage (measured)."));

    return {row.nameLabel, row.voltageSB, row.autosenseCB, row.optimalLabel, row.measuredLabel};
}

void CSwitchesWidget::RowsRemoved()
{
    // Drops the pointers only; no widget is deleted here.
    m_outputRows.clear();
}

void CSwitchesWidget::GetRowFromModel(const IKxPhysOutput& outputs, int i)
{
    VoltageOutput& row = m_outputRows[static_cast<size_t>(i)];
    const IRangeValue range = outputs->GetVoltageOutputParams(i);
    if (range) {
        const units::DoubleRange shown =
            units::InwardRange(range->GetMin() * units::kVoltageFactor,
                               range->GetMax() * units::kVoltageFactor, m_voltageDecimals);
        // The range goes in before the value, because the spin box clamps a value to the range it
        // has at that moment. With one decimal, a model range of 12.04 to 48.57 becomes 12.1 to
        // 48.5, and a value of 48.57 then shows as 48.5.
        row.voltageSB->setRange(shown.minimum, shown.maximum);
        row.voltageSB->setValue(range->GetValue() * units::kVoltageFactor);
    }
    row.autosenseCB->setChecked(outputs->GetVoltageOutputAutosense(i));
    GetRowStatusFromModel(outputs, i);
}

void CSwitchesWidget::GetRowStatusFromModel(const IKxPhysOutput& outputs, int i)
{
    VoltageOutput& row = m_outputRows[static_cast<size_t>(i)];
    row.optimalLabel->setText(QString::asprintf("%0.1f", outputs->GetVoltageOutputOptimal(i)));
    row.measuredLabel->setText(QString::asprintf("%0.1f", outputs->GetVoltageOutputMeasure(i)));
}

void CSwitchesWidget::SetRowToModel(IKxPhysOutput& outputs, int i)
{
    const VoltageOutput& row = m_outputRows[static_cast<size_t>(i)];
    IRangeValue range = outputs->GetVoltageOutputParams(i);
    // An output without a range keeps its voltage, but its autosense switch is still written
    // below.
    if (range)
        range->SetValue(row.voltageSB->value() / units::kVoltageFactor);
    outputs->SetVoltageOutputAutosense(i, row.autosenseCB->isChecked());
}

void CSwitchesWidget::SetEnableDisableSwitches(int mode)
{
    switch (mode) {
    case RM_OFF:
        SetVoltageOutputs(false);
        break;
    case RM_EXTERNAL_TRIGGER:
    case RM_CONTINUOUS:
    case RM_SOFTWARE_TRIGGER:
    case RM_EXTERNAL_SWITCH:
    case RM_INTERNAL_TRIGGER:
        SetVoltageOutputs(true);
        break;
    // A mode not listed above leaves the rows enabled or disabled as they were.
    default:
        break;
    }
}

void CSwitchesWidget::SetVoltageOutputs(bool enable)
{
    SetRowsEnabled(enable);
}

} // namespace kxlib

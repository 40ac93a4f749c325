#include "views/ChannelsWidget.h"

#include <algorithm>
#include <cmath>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>

#include "views/ParameterUnits.h"
#include "views/ViewSupport.h"

namespace kxlib {

namespace {

void SetUpValueLabel(QLabel* label)
{
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

} // namespace

CChannelsWidget::CChannelsWidget(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_currentFactor(units::kCurrentFactor), m_toolTipStyle(ViewToolTipStyle())
{
    m_gridLayout = new QGridLayout(this);
    m_gridLayout->setObjectName(QStringLiteral("m_gridLayout"));
    m_gridLayout->setHorizontalSpacing(2);
    m_gridLayout->setVerticalSpacing(2);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setAlignment(Qt::AlignTop);

    m_label1 = new QLabel(tr("Current\n[mA]"), this);
    m_label2 = new QLabel(tr("Trigger"), this);
    m_label3 = new QLabel(tr("Measured\nCurrent [mA]"), this);
    m_label4 = new QLabel(tr("Measured\nVoltage [V]"), this);
    m_label1->setObjectName(QStringLiteral("m_label1"));
    m_label2->setObjectName(QStringLiteral("m_label2"));
    m_label3->setObjectName(QStringLiteral("m_label3"));
    m_label4->setObjectName(QStringLiteral("m_label4"));
    for (QLabel* label : {m_label1, m_label2, m_label3, m_label4})
        label->hide();
}

QString CChannelsWidget::ToolTip(const char* text)
{
    return ViewToolTip(m_toolTip, m_toolTipStyle, text);
}

void CChannelsWidget::ConnectModel(IKxController model)
{
    setUpdatesEnabled(false);
    if (!ViewPrecondition(!m_model, "CChannelsWidget::ConnectModel", "m_model == NULL")
        || !ViewPrecondition(model, "CChannelsWidget::ConnectModel", "model != NULL")) {
        setUpdatesEnabled(true);
        return;
    }
    m_model = model;

    const IKxPhysOutput outputs = m_model->GetPhysOutput();
    const IKxTiming timing = m_model->GetTiming();
    const int count = outputs ? outputs->GetCurrentOutputsCount() : 0;
    const int triggers = timing ? timing->GetTriggerInputCount() : 0;
    if (count > 0) {
        const IRangeValue range = outputs->GetCurrentOutputParams(0);
        if (range)
            m_label1->setText(tr("Current\n%1[mA]")
                                  .arg(units::RangeText(range->GetMin() * m_currentFactor,
                                                        range->GetMax() * m_currentFactor)));
        int column = 1;
        for (QLabel* label : {m_label1, m_label2, m_label3, m_label4}) {
            label->show();
            m_gridLayout->addWidget(label, 0, column++);
        }

        m_channelRows.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            CurrentChannel& row = m_channelRows[static_cast<size_t>(i)];
            row.nameLabel = new QLabel(tr("Load Channel %1").arg(i + 1));

            row.currentSB = new QDoubleSpinBox;
            row.currentSB->setDecimals(0);
            row.currentSB->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row.currentSB->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
            row.currentSB->setToolTip(ToolTip("Current of the outgoing strobe on this channel."));

            row.triggerCB = new QComboBox;
            for (int t = 0; t < triggers; ++t)
                row.triggerCB->addItem(tr("Trigger %1").arg(t + 1), QVariant());
            row.triggerCB->setCurrentIndex(i < triggers ? i : -1);
            row.triggerCB->setToolTip(ToolTip("Assigned Trigger Input which triggers this channel."));

            row.currentLabel = new QLabel(QString::asprintf("%.1f", 0.0));
            SetUpValueLabel(row.currentLabel);
            row.currentLabel->setToolTip(ToolTip("Current that is measured at channel output."));
            row.voltageLabel = new QLabel(QString::asprintf("%.1f", 0.0));
            SetUpValueLabel(row.voltageLabel);
            row.voltageLabel->setToolTip(ToolTip("Voltage that is measured at channel output."));

            m_gridLayout->addWidget(row.nameLabel, 1 + i, 0);
            m_gridLayout->addWidget(row.currentSB, 1 + i, 1);
            m_gridLayout->addWidget(row.triggerCB, 1 + i, 2);
            m_gridLayout->addWidget(row.currentLabel, 1 + i, 3);
            m_gridLayout->addWidget(row.voltageLabel, 1 + i, 4);
        }
    }
    setUpdatesEnabled(true);
}

void CChannelsWidget::DisconnectModel(IKxController model)
{
    if (!ViewPrecondition(model, "CChannelsWidget::DisconnectModel", "model != NULL")
        || !ViewPrecondition(m_model == model, "CChannelsWidget::DisconnectModel", "m_model == model"))
        return;
    for (QLabel* label : {m_label1, m_label2, m_label3, m_label4}) {
        m_gridLayout->removeWidget(label);
        label->hide();
    }
    for (CurrentChannel& row : m_channelRows) {
        for (QWidget* w : std::initializer_list<QWidget*>{row.nameLabel, row.currentSB, row.triggerCB,
                                                          row.currentLabel, row.voltageLabel}) {
            m_gridLayout->removeWidget(w);
            delete w;
        }
    }
    m_channelRows.clear();
    m_model = IKxController();
}

void CChannelsWidget::GetParamsFromModel(const IKxController& model)
{
    if (!model || model != m_model)
        return;
    const IKxPhysOutput outputs = m_model->GetPhysOutput();
    if (!outputs)
        return;
    const int count = std::min(outputs->GetCurrentOutputsCount(), static_cast<int>(m_channelRows.size()));
    for (int i = 0; i < count; ++i) {
        CurrentChannel& row = m_channelRows[static_cast<size_t>(i)];

        int lightheadIndex = -1;
        int circuitIndex = -1;
        if (outputs->GetCircuitIndex(i, lightheadIndex, circuitIndex)) {
            IKxLighthead lighthead = m_model->GetLighthead(lightheadIndex);
            IKxLightheadCircuit circuit = lighthead ? lighthead->GetCircuit(circuitIndex) : IKxLightheadCircuit();
            const std::string description = circuit ? circuit->GetDescription() : std::string();
            if (!description.empty())
                row.nameLabel->setText(QString::fromStdString(description) + QString::asprintf(" (Ch%d)", i + 1));
        }

        const IRangeValue range = outputs->GetCurrentOutputParams(i);
        if (range) {
            row.currentSB->setRange(units::MilliamperesShown(range->GetMin()), units::MilliamperesShown(range->GetMax()));
            row.currentSB->setValue(units::MilliamperesShown(range->GetValue()));
        }

        // An index that names no trigger input of the list selects nothing.
        const int trigger = outputs->GetTriggerIndex(i);
        row.triggerCB->setCurrentIndex(trigger >= 0 && trigger < row.triggerCB->count() ? trigger : -1);

        row.currentLabel->setText(QString::asprintf("%0.1f", outputs->GetLoadCurrentMeasure(i) * m_currentFactor));
        row.voltageLabel->setText(QString::asprintf("%0.1f", outputs->GetLoadVoltageMeasure(i)));
    }
}

void CChannelsWidget::SetParamsToModel(IKxController model)
{
    if (!model || model != m_model)
        return;
    IKxPhysOutput outputs = m_model->GetPhysOutput();
    if (!outputs)
        return;
    const int count = std::min(outputs->GetCurrentOutputsCount(), static_cast<int>(m_channelRows.size()));
    for (int i = 0; i < count; ++i) {
        const CurrentChannel& row = m_channelRows[static_cast<size_t>(i)];
        IRangeValue range = outputs->GetCurrentOutputParams(i);
        if (range)
            range->SetValue(units::AmperesWritten(static_cast<int>(std::trunc(row.currentSB->value()))));
        // A channel with no trigger selected keeps the input the model holds:
        // -1 would reach the device as an input that does not exist.
        const int trigger = row.triggerCB->currentIndex();
        if (trigger >= 0)
            outputs->SetTriggerIndex(i, trigger);
    }
}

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
    for (CurrentChannel& row : m_channelRows) {
        row.currentSB->setEnabled(enable);
        row.triggerCB->setEnabled(enable);
        row.currentLabel->setEnabled(enable);
        row.voltageLabel->setEnabled(enable);
    }
}

} // namespace kxlib

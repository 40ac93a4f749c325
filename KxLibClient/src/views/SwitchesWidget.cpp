#include "views/SwitchesWidget.h"

#include <algorithm>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>

#include "views/ParameterUnits.h"
#include "views/ViewSupport.h"

namespace kxlib {

namespace {

void SetUpValueLabel(QLabel* label)
{
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

} // namespace

CSwitchesWidget::CSwitchesWidget(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_voltageFactor(units::kVoltageFactor), m_toolTipStyle(ViewToolTipStyle())
{
    m_gridLayout = new QGridLayout(this);
    m_gridLayout->setObjectName(QStringLiteral("m_gridLayout"));
    m_gridLayout->setHorizontalSpacing(2);
    m_gridLayout->setVerticalSpacing(2);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setAlignment(Qt::AlignTop);

    m_label1 = new QLabel(tr("Max Voltage\n[V]"), this);
    m_label2 = new QLabel(tr("Optimal\nAutosense"), this);
    m_label3 = new QLabel(tr("Output\nVoltage [V]"), this);
    m_label4 = new QLabel(tr("Measured\nVoltage [V]"), this);
    m_label1->setObjectName(QStringLiteral("m_label1"));
    m_label2->setObjectName(QStringLiteral("m_label2"));
    m_label3->setObjectName(QStringLiteral("m_label3"));
    m_label4->setObjectName(QStringLiteral("m_label4"));
    for (QLabel* label : {m_label1, m_label2, m_label3, m_label4})
        label->hide();
}

QString CSwitchesWidget::ToolTip(const char* text)
{
    return ViewToolTip(m_toolTip, m_toolTipStyle, text);
}

void CSwitchesWidget::ConnectModel(IKxController model)
{
    setUpdatesEnabled(false);
    if (!ViewPrecondition(!m_model, "CSwitchesWidget::ConnectModel", "m_model == NULL")
        || !ViewPrecondition(model, "CSwitchesWidget::ConnectModel", "model != NULL")) {
        setUpdatesEnabled(true);
        return;
    }
    m_model = model;
    // Controllers with an FSBL version are of the binary family, which keeps
    // a voltage as a float; the text and serial families keep whole volts,
    // so a decimal shown there would not be what the device stores.
    m_voltageDecimals = units::VoltageDecimals(!m_model->GetFsblVersion().empty());

    const IKxPhysOutput outputs = m_model->GetPhysOutput();
    const int count = outputs ? outputs->GetVoltageOutputsCount() : 0;
    if (count > 0) {
        const IRangeValue range = outputs->GetVoltageOutputParams(0);
        if (range) {
            // Whole volts that lie inside the range: the header never offers
            // more than the spin box accepts (48.5 V shows as 48, not 49).
            const units::DoubleRange whole =
                units::InwardRange(range->GetMin() * m_voltageFactor, range->GetMax() * m_voltageFactor, 0);
            m_label1->setText(tr("Max Voltage\n%1[V]").arg(units::RangeText(whole.minimum, whole.maximum)));
        }
        int column = 1;
        for (QLabel* label : {m_label1, m_label2, m_label3, m_label4}) {
            label->show();
            m_gridLayout->addWidget(label, 0, column++);
        }

        m_outputRows.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            VoltageOutput& row = m_outputRows[static_cast<size_t>(i)];
            row.nameLabel = new QLabel(tr("Voltage Output %1").arg(i + 1));
            row.voltageSB = new QDoubleSpinBox;
            row.voltageSB->setDecimals(m_voltageDecimals);
            row.voltageSB->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
            row.voltageSB->setToolTip(ToolTip("Output voltage for all channels."));
            row.autosenseCB = new QCheckBox;
            row.autosenseCB->setToolTip(
                ToolTip("Determines the optimal output voltage for the parameterized currents."));
            row.optimalLabel = new QLabel(QString::asprintf("%.0f", 0.0));
            SetUpValueLabel(row.optimalLabel);
            row.optimalLabel->setToolTip(
                ToolTip("Nominal output voltage, optimized by Optimal Autosense (if enabled)."));
            row.measuredLabel = new QLabel(QString::asprintf("%.1f", 0.0));
            SetUpValueLabel(row.measuredLabel);
            row.measuredLabel->setToolTip(ToolTip("Effective output voltage (measured)."));

            m_gridLayout->addWidget(row.nameLabel, 1 + i, 0);
            m_gridLayout->addWidget(row.voltageSB, 1 + i, 1);
            m_gridLayout->addWidget(row.autosenseCB, 1 + i, 2);
            m_gridLayout->addWidget(row.optimalLabel, 1 + i, 3);
            m_gridLayout->addWidget(row.measuredLabel, 1 + i, 4);
        }
    }
    setUpdatesEnabled(true);
}

void CSwitchesWidget::DisconnectModel(IKxController model)
{
    if (!ViewPrecondition(model, "CSwitchesWidget::DisconnectModel", "model != NULL")
        || !ViewPrecondition(m_model == model, "CSwitchesWidget::DisconnectModel", "m_model == model"))
        return;
    for (QLabel* label : {m_label1, m_label2, m_label3, m_label4}) {
        m_gridLayout->removeWidget(label);
        label->hide();
    }
    for (VoltageOutput& row : m_outputRows) {
        for (QWidget* w : std::initializer_list<QWidget*>{row.nameLabel, row.voltageSB, row.autosenseCB,
                                                          row.optimalLabel, row.measuredLabel}) {
            m_gridLayout->removeWidget(w);
            delete w;
        }
    }
    m_outputRows.clear();
    m_model = IKxController();
}

void CSwitchesWidget::GetParamsFromModel(const IKxController& model)
{
    if (!model || model != m_model)
        return;
    const IKxPhysOutput outputs = m_model->GetPhysOutput();
    if (!outputs)
        return;
    const int count = std::min(outputs->GetVoltageOutputsCount(), static_cast<int>(m_outputRows.size()));
    for (int i = 0; i < count; ++i) {
        VoltageOutput& row = m_outputRows[static_cast<size_t>(i)];
        const IRangeValue range = outputs->GetVoltageOutputParams(i);
        if (range) {
            const units::DoubleRange shown = units::InwardRange(range->GetMin() * m_voltageFactor,
                                                                range->GetMax() * m_voltageFactor, m_voltageDecimals);
            row.voltageSB->setRange(shown.minimum, shown.maximum);
            row.voltageSB->setValue(range->GetValue() * m_voltageFactor);
        }
        row.autosenseCB->setChecked(outputs->GetVoltageOutputAutosense(i));
        row.optimalLabel->setText(QString::asprintf("%0.1f", outputs->GetVoltageOutputOptimal(i)));
        row.measuredLabel->setText(QString::asprintf("%0.1f", outputs->GetVoltageOutputMeasure(i)));
    }
}

void CSwitchesWidget::SetParamsToModel(IKxController model)
{
    if (!model || model != m_model)
        return;
    IKxPhysOutput outputs = m_model->GetPhysOutput();
    if (!outputs)
        return;
    const int count = std::min(outputs->GetVoltageOutputsCount(), static_cast<int>(m_outputRows.size()));
    for (int i = 0; i < count; ++i) {
        const VoltageOutput& row = m_outputRows[static_cast<size_t>(i)];
        IRangeValue range = outputs->GetVoltageOutputParams(i);
        if (range)
            range->SetValue(row.voltageSB->value() / m_voltageFactor);
        outputs->SetVoltageOutputAutosense(i, row.autosenseCB->isChecked());
    }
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
    default:
        break;
    }
}

void CSwitchesWidget::SetVoltageOutputs(bool enable)
{
    for (VoltageOutput& row : m_outputRows) {
        row.voltageSB->setEnabled(enable);
        row.autosenseCB->setEnabled(enable);
        row.optimalLabel->setEnabled(enable);
        row.measuredLabel->setEnabled(enable);
    }
}

} // namespace kxlib

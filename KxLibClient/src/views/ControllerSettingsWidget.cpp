/*
 * Shows and edits two controller-wide limits, input power and temperature, for controllers that
 * report an FSBL version. The widgets are created once, hidden, and enter the grid only when such
 * a controller is attached. A read then decides per row whether the device's limit and value can
 * be shown, and a write sends only the rows that passed. So the order is attach, read, write; a
 * write straight after attaching sends nothing.
 */
#include "views/ControllerSettingsWidget.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

#include "views/ParameterUnits.h"
#include "views/ViewSupport.h"

namespace kxlib {

CControllerSettingsWidget::CControllerSettingsWidget(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    m_gridLayout = new QGridLayout(this);
    m_gridLayout->setObjectName(QStringLiteral("m_gridLayout"));
    m_gridLayout->setHorizontalSpacing(3);
    m_gridLayout->setVerticalSpacing(3);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);

    m_maxInputPowerSB = new QDoubleSpinBox(this);
    m_maxInputPowerSB->setObjectName(QStringLiteral("m_maxInputPowerSB"));
    m_maxTempSB = new QSpinBox(this);
    m_maxTempSB->setObjectName(QStringLiteral("m_maxTempSB"));
    // Explicitly hidden children stay hidden when the view itself is shown, so nothing appears
    // before a controller is attached.
    m_maxInputPowerSB->hide();
    m_maxTempSB->hide();

    m_label1 = new QLabel(tr("Max Input Power [W]"), this);
    m_label1->setObjectName(QStringLiteral("m_label1"));
    m_label1->hide();
    m_label2 = new QLabel(tr("Max Temperature [°C]"), this);
    m_label2->setObjectName(QStringLiteral("m_label2"));
    m_label2->hide();
}

void CControllerSettingsWidget::ConnectModel(IKxController model)
{
    if (!ViewPrecondition(!m_model, "CControllerSettingsWidget::ConnectModel", "m_model == NULL")
        || !ViewPrecondition(model, "CControllerSettingsWidget::ConnectModel", "model != NULL"))
        return;
    m_model = model;
    m_hasFsbl = !m_model->GetFsblVersion().empty();
    // Flags left from an earlier controller would let a write send its values to this one before
    // the first read.
    m_powerRowUsable = false;
    m_tempRowUsable = false;

    if (m_hasFsbl) {
        m_maxInputPowerSB->setMaximumWidth(120);
        m_maxTempSB->setMaximumWidth(120);
    }
    m_label1->setVisible(m_hasFsbl);
    m_label2->setVisible(m_hasFsbl);
    m_maxInputPowerSB->setVisible(m_hasFsbl);
    m_maxTempSB->setVisible(m_hasFsbl);
    // Set before any read, as the box rounds its range and value to the decimals in force.
    m_maxInputPowerSB->setDecimals(1);
    if (!m_hasFsbl)
        return;

    m_gridLayout->addWidget(m_label1, 0, 1);
    m_gridLayout->addWidget(m_maxInputPowerSB, 0, 2, 1, 3);
    m_gridLayout->addWidget(m_label2, 1, 1);
    m_gridLayout->addWidget(m_maxTempSB, 1, 2, 1, 3);
    m_maxInputPowerSB->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_maxTempSB->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CControllerSettingsWidget::DisconnectModel(IKxController model)
{
    if (!ViewPrecondition(model, "CControllerSettingsWidget::DisconnectModel", "model != NULL")
        || !ViewPrecondition(m_model == model, "CControllerSettingsWidget::DisconnectModel",
                             "m_model == model"))
        return;
    // Taking a widget out of the layout does not delete it: it remains a child of this view and is
    // placed again at the next attach.
    m_gridLayout->removeWidget(m_label1);
    m_gridLayout->removeWidget(m_label2);
    m_label1->hide();
    m_label2->hide();
    m_gridLayout->removeWidget(m_maxInputPowerSB);
    m_gridLayout->removeWidget(m_maxTempSB);
    // Clearing the model is what stops later reads and writes, as both compare their argument with
    // it; m_hasFsbl keeps its value until the next attach.
    m_model = IKxController();
    m_powerRowUsable = false;
    m_tempRowUsable = false;
}

void CControllerSettingsWidget::GetParamsFromModel(const IKxController& model)
{
    if (!model || model != m_model || !m_hasFsbl)
        return;

    // A limit the device did not report (0) or a value that is no number
    // leaves its row disabled and unwritten: its range would collapse to
    // [0, 0] and the next send would write 0 back.
    const double powerLimit = m_model->GetInputPowerLimit();
    const double power = m_model->GetMaxInputPower();
    m_powerRowUsable = units::PowerRowUsable(powerLimit, power);
    m_label1->setEnabled(m_powerRowUsable);
    m_maxInputPowerSB->setEnabled(m_powerRowUsable);
    if (m_powerRowUsable) {
        // Rounded down to the box's tenths: the box's own rounding to the
        // nearest would let a send exceed the device's limit (150.75 W
        // would become 150.8 W).
        const double limit = units::PowerLimitShown(powerLimit);
        // The range precedes the value, which would otherwise be clipped to the previous range.
        // With a limit of 150.7 W, a value of 200 W shows as 150.7.
        m_maxInputPowerSB->setRange(0.0, limit);
        m_maxInputPowerSB->setValue(units::PowerShown(power, limit));
    }

    const double tempLimit = m_model->GetTempLimit();
    const double temp = m_model->GetMaxTemp();
    m_tempRowUsable = units::TemperatureRowUsable(tempLimit, temp);
    m_label2->setEnabled(m_tempRowUsable);
    m_maxTempSB->setEnabled(m_tempRowUsable);
    if (m_tempRowUsable) {
        // Limit and value both lose their fraction: a limit of 75.9 gives a range of 0 to 75, in
        // which 60.7 shows as 60 and 80 as 75.
        const int limit = units::TemperatureLimitShown(tempLimit);
        m_maxTempSB->setRange(0, limit);
        m_maxTempSB->setValue(units::TemperatureShown(temp, limit));
    }
}

// Sends what the boxes show, not what was read: a temperature read as 60.7 and left alone goes
// back as 60.
void CControllerSettingsWidget::SetParamsToModel(IKxController model)
{
    if (!model || model != m_model || !m_hasFsbl)
        return;
    if (m_powerRowUsable)
        m_model->SetMaxInputPower(m_maxInputPowerSB->value());
    if (m_tempRowUsable)
        m_model->SetMaxTemp(static_cast<double>(m_maxTempSB->value()));
}

} // namespace kxlib

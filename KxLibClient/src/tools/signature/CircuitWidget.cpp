#include "tools/signature/CircuitWidget.h"

#include "tools/signature/SignatureEditing.h"

namespace kxlib {

CCircuitWidget::CCircuitWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    ui.setupUi(this);
    // The description is 8 bytes of 8-bit text in the EEPROM: characters
    // that have no 8-bit form are refused while typing, not replaced later.
    ui.m_description->setValidator(did::EepromTextValidator(ui.m_description));
    // A typed time that the EEPROM cannot hold becomes the stored one as soon
    // as its edit ends, so the field never shows a value the lighthead lacks.
    connect(ui.m_ledRCThermal, &QDoubleSpinBox::editingFinished, this,
            &CCircuitWidget::ShowStoredTimes);
    connect(ui.m_ledMaxOnTime, &QDoubleSpinBox::editingFinished, this,
            &CCircuitWidget::ShowStoredTimes);
}

CCircuitWidget::~CCircuitWidget() = default;

void CCircuitWidget::ShowStoredTimes()
{
    ui.m_ledRCThermal->setValue(did::StoredRcThermalView(ui.m_ledRCThermal->value()));
    ui.m_ledMaxOnTime->setValue(did::StoredMaxOnTimeView(ui.m_ledMaxOnTime->value()));
}

} // namespace kxlib

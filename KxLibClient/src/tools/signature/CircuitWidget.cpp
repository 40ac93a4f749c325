#include "tools/signature/CircuitWidget.h"

#include "tools/signature/SignatureEditing.h"

namespace kxlib {

CCircuitWidget::CCircuitWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    ui.setupUi(this);
    // The description is 8 bytes of 8-bit text in the EEPROM: characters
    // that have no 8-bit form are refused while typing, not replaced later.
    ui.m_description->setValidator(did::EepromTextValidator(ui.m_description));
}

CCircuitWidget::~CCircuitWidget() = default;

} // namespace kxlib

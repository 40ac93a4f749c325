#include "views/TriggerWidget.h"

#include "window/KxLibClient.h"

namespace kxlib {

CTriggerWidget::CTriggerWidget(CKxLibClient* client, Qt::WindowFlags flags) : QWidget(client, flags) {}

void CTriggerWidget::SetEnableDisableTrg(int mode) { (void)mode; }

void CTriggerWidget::UpdateTriggerState() {}

} // namespace kxlib

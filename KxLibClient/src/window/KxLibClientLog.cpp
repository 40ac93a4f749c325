#include "window/KxLibClient.h"

// Not built yet.

namespace kxlib {

void CKxLibClient::RefreshLogList(IKxController ctrl, EM_TYPE minimum) { (void)ctrl; (void)minimum; }
EM_TYPE CKxLibClient::GetMinEmType() const { return EM_TYPE_INFO; }
void CKxLibClient::OnLog(kxlib::IKxController ctrl, kxlib::EventMessage msg) { (void)ctrl; (void)msg; }
void CKxLibClient::OnLogPriorityChanged(int index) { (void)index; }
void CKxLibClient::OnLogResetButton() {}
void CKxLibClient::OnLogSaveButton() {}

} // namespace kxlib

#include "window/KxLibClient.h"

// Not built yet.

namespace kxlib {

void CKxLibClient::BeginTransaction(IKxController ctrl, Transaction transaction) { (void)ctrl; (void)transaction; }
void CKxLibClient::UpdateControllerActions(int flags) { (void)flags; }
void CKxLibClient::FindAllControllers(bool reuseSettings) { (void)reuseSettings; }
IKxController CKxLibClient::GetSelectedController() const { return IKxController(); }
void CKxLibClient::ConnectModel(IKxController ctrl) { (void)ctrl; }
void CKxLibClient::DisconnectModel(IKxController ctrl) { (void)ctrl; }
void CKxLibClient::GetParamsFromModel(const IKxController& ctrl) { (void)ctrl; }
void CKxLibClient::SetParamsToModel(IKxController ctrl) { (void)ctrl; }
void CKxLibClient::OnFindAllControllers() {}
void CKxLibClient::OnSelectionChanged() {}
void CKxLibClient::OnConnectController() {}
void CKxLibClient::OnDisconnectController() {}
void CKxLibClient::OnConnect(kxlib::IKxController device) { (void)device; }
void CKxLibClient::OnDisconnect(kxlib::IKxController device) { (void)device; }
void CKxLibClient::OnProcessTimer() {}
void CKxLibClient::OnRefreshTimer() {}
void CKxLibClient::OnReadController() {}
void CKxLibClient::OnDetectLighthead() {}
void CKxLibClient::OnSendController() {}
void CKxLibClient::OnSendAndSaveController() {}
void CKxLibClient::OnCheckParams() {}
void CKxLibClient::OnLoadLightheadDef() {}
void CKxLibClient::OnOpenParams() {}
void CKxLibClient::OnSaveParams() {}
void CKxLibClient::OnModeChanged(int index) { (void)index; }
void CKxLibClient::OnSetIpController() {}
void CKxLibClient::OnShowDid() {}
void CKxLibClient::OnFirmwareUpdate() {}
void CKxLibClient::StartTime() {}
void CKxLibClient::StopAndDisplayTime() {}
void CKxLibClient::UpdateControllers() {}

} // namespace kxlib

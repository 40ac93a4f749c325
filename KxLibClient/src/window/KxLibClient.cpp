#include "window/KxLibClient.h"

#include <QCloseEvent>

#include "images/ImageResources.h"

namespace kxlib {

CKxLibClient::CKxLibClient(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags), m_callbackHandler(this)
{
    InitImageResources();
    setupUi(this);
}

CKxLibClient::~CKxLibClient() {}

void CKxLibClient::ResetStatusLabels() {}
void CKxLibClient::UpdateDescription(IKxController ctrl) { (void)ctrl; }
void CKxLibClient::UpdateLightheads(const IKxController& ctrl) { (void)ctrl; }
void CKxLibClient::accept() {}
void CKxLibClient::reject()
{
    if (m_closing)
        QDialog::reject();
}
void CKxLibClient::closeEvent(QCloseEvent* event)
{
    m_closing = true;
    QDialog::closeEvent(event);
}
void CKxLibClient::OnHelp() {}

} // namespace kxlib

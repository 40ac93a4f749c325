// One address change through the network address dialog, as a user makes
// it: the dialog opened for a controller as the main window opens it, the
// fields typed, OK confirmed with Yes. Used by the tests whose simulated
// device takes the change (and the library then waits for its restart).
#ifndef KXTEST_ADDRESSCHANGE_H
#define KXTEST_ADDRESSCHANGE_H

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>

#include "binding/KxLibInterfaces.h"
#include "tools/address/SetDeviceIpDlg.h"
#include "window/UserPrompt.h"

namespace kxtest {

struct AddressChange
{
    bool dhcp = false;
    QString ip;
    QString mask;
    QString gateway;
    QString dns1;
    QString dns2;
    QString name;
};

// Empty when the dialog accepted the change, else what went wrong.
inline QString ChangeAddress(kxlib::IKxLibAPI api, kxlib::IKxController ctrl, const AddressChange& change)
{
    using kxlib::CUserPrompt;
    kxlib::CSetDeviceIpDlg dlg(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    dlg.SetKxLibApi(api);
    dlg.ConnectModel(ctrl);
    dlg.show();
    dlg.findChild<QRadioButton*>(change.dhcp ? "m_DHCPRadio" : "m_persRadio")->click();
    const struct
    {
        const char* name;
        QString text;
    } fields[] = {{"m_ipAddress", change.ip},   {"m_subnetMask", change.mask}, {"m_gatewayAddr", change.gateway},
                  {"m_dnsAddr1", change.dns1}, {"m_dnsAddr2", change.dns2},   {"m_userName", change.name}};
    for (const auto& f : fields)
        dlg.findChild<QLineEdit*>(f.name)->setText(f.text);
    CUserPrompt::Reset();
    CUserPrompt::PresetAnswer(QMessageBox::Yes);
    dlg.findChild<QDialogButtonBox*>("m_buttonBox")->button(QDialogButtonBox::Ok)->click();
    const QList<CUserPrompt::Shown> shown = CUserPrompt::TakeShown();
    dlg.DisconnectModel(ctrl);
    if (dlg.result() != QDialog::Accepted || dlg.isVisible()) {
        QString why = QStringLiteral("the dialog did not accept the change");
        for (const CUserPrompt::Shown& s : shown)
            why += QStringLiteral("; shown: ") + s.text;
        return why;
    }
    if (shown.size() != 1 || shown[0].icon != QMessageBox::Question)
        return QStringLiteral("expected the one question, got %1 messages").arg(shown.size());
    return QString();
}

} // namespace kxtest

#endif

// One address change through the network address dialog as a user makes it:
// the fields typed and OK confirmed with Yes, in the dialog the main window
// runs modally. Used by the tests whose simulated device takes the change
// (and the library then waits for its restart).
#ifndef KXTEST_ADDRESSCHANGE_H
#define KXTEST_ADDRESSCHANGE_H

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>

#include "support/ModalDialog.h"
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

// Fills the dialog, answers its question with Yes and presses OK. Empty when
// only the question was shown, else the messages shown besides it.
inline QString FillAndConfirm(kxlib::CSetDeviceIpDlg& dlg, const AddressChange& change)
{
    using kxlib::CUserPrompt;
    dlg.findChild<QRadioButton*>(change.dhcp ? "m_DHCPRadio" : "m_persRadio")->click();
    const struct
    {
        const char* name;
        QString text;
    } fields[] = {{"m_ipAddress", change.ip},        {"m_subnetMask", change.mask},
                  {"m_gatewayAddr", change.gateway}, {"m_dnsAddr1", change.dns1},
                  {"m_dnsAddr2", change.dns2},       {"m_userName", change.name}};
    for (const auto& f : fields)
        dlg.findChild<QLineEdit*>(f.name)->setText(f.text);
    CUserPrompt::TakeShown();
    CUserPrompt::PresetAnswer(QMessageBox::Yes);
    dlg.findChild<QDialogButtonBox*>("m_buttonBox")->button(QDialogButtonBox::Ok)->click();
    QString outcome;
    for (const CUserPrompt::Shown& s : CUserPrompt::TakeShown()) {
        if (s.icon != QMessageBox::Question)
            outcome += s.text + QLatin1Char('\n');
    }
    return outcome;
}

// Makes the change in the address dialog that the next action runs
// modally; *answered tells whether it came up.
inline void AnswerNextAddressDialog(const AddressChange& change, QString* outcome, bool* answered)
{
    AnswerNextModal<kxlib::CSetDeviceIpDlg>(
        [change, outcome](kxlib::CSetDeviceIpDlg& dlg) { *outcome = FillAndConfirm(dlg, change); },
        answered);
}

} // namespace kxtest

#endif

/*
 * Shows a controller's network settings in a form and sends the edited ones back to it.
 * ConnectModel fills the fields from status items on a serial line and from connection parameters
 * otherwise, and notes whether an address is known. OnClicked then collects the fields, has them
 * normalised through the library, checks them, asks the user and makes the change. Both need the
 * library handle set beforehand, and the controller handle is held only until DisconnectModel.
 */
#include "tools/address/SetDeviceIpDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>

#include "tools/address/AddressFields.h"
#include "window/UserPrompt.h"

namespace kxlib {

namespace {

const char kTitle[] = "KxLibClient";

} // namespace

CSetDeviceIpDlg::CSetDeviceIpDlg(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    m_ui.setupUi(this);
    connect(m_ui.m_buttonBox, &QDialogButtonBox::clicked, this, &CSetDeviceIpDlg::OnClicked);
}

CSetDeviceIpDlg::~CSetDeviceIpDlg() = default;

void CSetDeviceIpDlg::SetKxLibApi(IKxLibAPI kxLibApi)
{
    m_kxLibApi = kxLibApi;
}

void CSetDeviceIpDlg::ConnectModel(IKxController ctrl)
{
    // The assertion reports a wrong call order in debug builds; in release builds the test below
    // ignores the call. A second controller is not taken until the first has been disconnected.
    Q_ASSERT(m_kxLibApi && !m_ctrl && ctrl);
    if (!m_kxLibApi || m_ctrl || !ctrl)
        return;
    m_ctrl = ctrl;
    m_addressKnown = true;

    if (m_ctrl->GetConnectionType() == CT_SERIAL) {
        // A controller on a serial line has no address in its connection
        // parameters; the search stored what the device reported as status
        // items. Without them nothing real can be sent: the serial-only
        // family has no network at all (the library would report success
        // without sending anything).
        QStringList names;
        QStringList values;
        const int count = m_ctrl->GetStatusInfoCount();
        // Name and value are appended in pairs, so equal indexes in the two lists belong together.
        for (int i = 0; i < count; ++i) {
            names << QString::fromStdString(m_ctrl->GetStatusInfoName(i));
            values << QString::fromStdString(m_ctrl->GetStatusInfoValue(i));
        }
        const address::StatusAddress status = address::AddressFromStatusItems(names, values);
        if (status.known) {
            m_ui.m_ipAddress->setText(status.ip);
            m_ui.m_subnetMask->setText(status.mask);
            // With DHCP not reported (-1), neither of these two calls checks a button.
            m_ui.m_DHCPRadio->setChecked(status.dhcp == 1);
            m_ui.m_persRadio->setChecked(status.dhcp == 0);
        } else {
            // OnClicked tests this flag, so the accept button sends nothing even though it stays
            // enabled.
            m_addressKnown = false;
            QWidget* const fields[] = {m_ui.m_ipAddress, m_ui.m_subnetMask,  m_ui.m_DHCPRadio,
                                       m_ui.m_persRadio, m_ui.m_gatewayAddr, m_ui.m_dnsAddr1,
                                       m_ui.m_dnsAddr2,  m_ui.m_userName};
            for (QWidget* field : fields)
                field->setEnabled(false);
        }
    } else {
        // The indexes read here differ from those of the list sent later: the gateway is read at
        // 3, but in the sent list 3 is the name and the gateway follows at 4.
        m_ui.m_ipAddress->setText(QString::fromStdString(m_ctrl->GetConnectionParam(0)));
        m_ui.m_subnetMask->setText(QString::fromStdString(m_ctrl->GetConnectionParam(1)));
        m_ui.m_gatewayAddr->setText(QString::fromStdString(m_ctrl->GetConnectionParam(3)));
        m_ui.m_dnsAddr1->setText(QString::fromStdString(m_ctrl->GetConnectionParam(4)));
        m_ui.m_dnsAddr2->setText(QString::fromStdString(m_ctrl->GetConnectionParam(5)));
        const std::string mode = m_ctrl->GetConnectionParam(2);
        if (mode == "DHCP")
            m_ui.m_DHCPRadio->setChecked(true);
        else if (mode == "PERSISTENT")
            m_ui.m_persRadio->setChecked(true);
    }
    m_ui.m_userName->setText(QString::fromStdString(m_ctrl->GetUserDefinedName()));
}

void CSetDeviceIpDlg::DisconnectModel(IKxController ctrl)
{
    Q_ASSERT(m_kxLibApi && m_ctrl && m_ctrl == ctrl);
    // A handle other than the connected one leaves the current controller in place.
    if (m_ctrl == ctrl)
        m_ctrl = IKxController();
}

std::string CSetDeviceIpDlg::Normalise(const QString& text) const
{
    const std::string typed = text.toLocal8Bit().toStdString();
    return m_kxLibApi->IPAddressToString(m_kxLibApi->StringToIPAddress(typed));
}

void CSetDeviceIpDlg::OnClicked(QAbstractButton* button)
{
    Q_ASSERT(m_ctrl);
    // This comes before the handle checks, so the dialog can be closed even when no controller is
    // connected.
    if (m_ui.m_buttonBox->buttonRole(button) != QDialogButtonBox::AcceptRole) {
        reject();
        return;
    }
    if (!m_ctrl || !m_kxLibApi)
        return;
    if (!m_addressKnown) {
        CUserPrompt::Information(
            this, tr(kTitle),
            tr("This controller reports no network address: its address can not be "
               "set here!"));
        return;
    }

    address::AddressInput input;
    input.ip = m_ui.m_ipAddress->text();
    input.mask = m_ui.m_subnetMask->text();
    input.dhcp = m_ui.m_DHCPRadio->isChecked();
    input.name = m_ui.m_userName->text();
    input.gateway = m_ui.m_gatewayAddr->text();
    input.dns1 = m_ui.m_dnsAddr1->text();
    input.dns2 = m_ui.m_dnsAddr2->text();
    const std::vector<std::string> params = address::BuildConnectionParams(
        input, [this](const QString& text) { return Normalise(text); });
    // The check runs before the confirmation, so the user is never asked to confirm values that
    // would be refused. The dialog stays open with the entries kept.
    const QString refusal = address::RefusalReason(input, params);
    if (!refusal.isEmpty()) {
        CUserPrompt::Warning(this, tr(kTitle), refusal);
        return;
    }

    // Only an explicit Yes goes on; any other answer returns to the form with nothing sent.
    if (CUserPrompt::Question(
            this, tr(kTitle),
            tr("Do you realy want to set new address to controller?\nAfter setting new "
               "address please be patient and wait (up to 60 second).\nCurrent Strobe "
               "Controller operation will be interrupted!\n"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
        != QMessageBox::Yes)
        return;

    // Qt keeps override cursors on a stack, so each set needs its own restore. It is restored
    // before the result is handled, so the failure message appears with the normal cursor.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const bool changed = m_ctrl->ChangeConnectionParams(params);
    QApplication::restoreOverrideCursor();
    // Only success closes the dialog; after a failure the user can correct the entries and try
    // again.
    if (changed)
        accept();
    else
        CUserPrompt::Information(this, tr(kTitle), tr("Can not set new address to controller!"));
}

} // namespace kxlib

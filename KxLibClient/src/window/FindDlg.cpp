/*
 * Collects the options of a controller search and keeps them in members that outlive each showing
 * of the dialog. Toggling a radio button stores the mode and redraws the boxes through
 * UpdateDisplay, while accepting takes over every widget and converts the two address texts. The
 * API has to be set before the dialog is accepted, or both addresses become 0.
 */
#include "window/FindDlg.h"

#include <QAbstractButton>

#include "kxlib.h"

namespace kxlib {

CFindDlg::CFindDlg(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    setupUi(this);
    connect(m_buttonBox, &QDialogButtonBox::clicked, this, &CFindDlg::OnClicked);
    connect(m_broadcastRB, &QRadioButton::toggled, this, &CFindDlg::OnSelectionChanged);
    connect(m_unicastRB, &QRadioButton::toggled, this, &CFindDlg::OnSelectionChanged);
    UpdateDisplay();
}

void CFindDlg::UpdateDisplay()
{
    // The check boxes are set before the radio buttons: changing a radio button emits toggled, and
    // OnSelectionChanged then reads the check boxes back into the members.
    m_ethernetCB->setChecked(m_ethernet);
    m_rs232CB->setChecked(m_rs232);
    m_broadcastRB->setChecked(m_broadcast);
    m_unicastRB->setChecked(m_unicast);
    // The address texts are left as typed; only what can be edited changes.
    m_minIp->setEnabled(m_unicast);
    m_maxIp->setEnabled(m_unicast);
    m_ethernetCB->setEnabled(!m_unicast);
    m_rs232CB->setEnabled(!m_unicast);
}

void CFindDlg::OnSelectionChanged()
{
    if (m_broadcastRB->isChecked()) {
        m_broadcast = true;
        m_unicast = false;
        m_ethernet = m_ethernetCB->isChecked();
        m_rs232 = m_rs232CB->isChecked();
    }
    if (m_unicastRB->isChecked()) {
        // A range search is a network search.
        m_broadcast = false;
        m_unicast = true;
        // UpdateDisplay copies these two values into the boxes, so a return to broadcast starts
        // with network ticked and serial unticked.
        m_ethernet = true;
        m_rs232 = false;
    }
    UpdateDisplay();
}

uint32_t CFindDlg::ToIpAddress(const QString& text) const
{
    // Without an API nothing can be converted; the range stays empty.
    if (!m_kxLibApi)
        return 0;
    return m_kxLibApi->StringToIPAddress(text.toLocal8Bit().toStdString());
}

void CFindDlg::OnClicked(QAbstractButton* button)
{
    // Any button without the accept role cancels: the widgets show the stored choices again and
    // the converted addresses keep their earlier values.
    if (m_buttonBox->buttonRole(button) != QDialogButtonBox::AcceptRole) {
        UpdateDisplay();
        reject();
        return;
    }
    m_ethernet = m_ethernetCB->isChecked();
    m_rs232 = m_rs232CB->isChecked();
    m_broadcast = m_broadcastRB->isChecked();
    m_unicast = m_unicastRB->isChecked();
    m_minIpAddress = ToIpAddress(m_minIp->text());
    m_maxIpAddress = ToIpAddress(m_maxIp->text());
    accept();
}

int CFindDlg::GetConnectionTypes() const
{
    // The kinds are combined as bits; with neither box ticked the result is 0.
    int types = 0;
    if (m_ethernet)
        types |= CT_NETWORK_MASK;
    if (m_rs232)
        types |= CT_SERIAL;
    return types;
}

QString CFindDlg::GetControllerModels() const
{
    return QStringLiteral("KX1,KX6,PELKX,DRAVX,PELK4,DRAV4");
}

} // namespace kxlib

#ifndef KXCLIENT_SETDEVICEIPDLG_H
#define KXCLIENT_SETDEVICEIPDLG_H

#include <QDialog>

#include "binding/KxLibInterfaces.h"

#include "ui_SetDeviceIpDlg.h"

class QAbstractButton;

namespace kxlib {

// Gives one controller a new IP configuration (DHCP or a permanent address
// with mask, gateway and two DNS servers) and a new name. Used once per
// opening: SetKxLibApi, ConnectModel, exec(), DisconnectModel.
class CSetDeviceIpDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CSetDeviceIpDlg(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CSetDeviceIpDlg() override;

    void SetKxLibApi(IKxLibAPI kxLibApi);
    // Takes the controller and fills the form from what the library reports.
    void ConnectModel(IKxController ctrl);
    void DisconnectModel(IKxController ctrl);

private slots:
    void OnClicked(QAbstractButton* button);

private:
    // The library's dotted form of a typed address (leading zeros dropped,
    // an empty field "0.0.0.0").
    std::string Normalise(const QString& text) const;

    Ui::ui_CSetDeviceIpDlg m_ui;
    IKxLibAPI m_kxLibApi;
    IKxController m_ctrl;
    // False for a controller on a serial line that reported no network
    // address: there is nothing the dialog could send that is not made up.
    bool m_addressKnown = true;
};

} // namespace kxlib

#endif

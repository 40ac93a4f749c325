#ifndef KXLIB_FIRMWAREUPDATEDLG_H
#define KXLIB_FIRMWAREUPDATEDLG_H

#include <QDialog>
#include <QString>

#include "binding/KxLibInterfaces.h"
#include "tools/firmware/FirmwareUpdateFile.h"
#include "tools/firmware/FirmwareUpdateFlow.h"

#include "ui_FirmwareUpdateDlg.h"

namespace kxlib {

class IFirmwareUpdateOwner;

// The modal dialog that programs new firmware into one controller from an
// update file: Browse picks the file, Check reads it and tells whether it
// fits the controller, Upload runs the update flow of the controller's
// family, Exit closes. After an update only Exit is left; while the update
// runs, the dialog cannot be closed at all.
class CFirmwareUpdateDlg : public QDialog,
                           private Ui::ui_CFirmwareUpdateDlg,
                           private IFirmwareUpdateView
{
    Q_OBJECT
public:
    // owner: the window that opens the dialog (normally also its parent).
    CFirmwareUpdateDlg(IFirmwareUpdateOwner* owner, QWidget* parent = nullptr,
                       Qt::WindowFlags flags = Qt::WindowFlags());
    ~CFirmwareUpdateDlg() override;

    void SetController(IKxController ctrl);

    // Waits and poll intervals of the update (the device's timing unless a
    // test shortens them), and the device's ports.
    void SetWaits(const FirmwareUpdateWaits& waits) { m_flow.SetWaits(waits); }
    const FirmwareUpdateWaits& Waits() const { return m_flow.Waits(); }
    void SetDevicePorts(unsigned short appPort, unsigned short bootPort);

    bool IsFileValid() const { return m_fileValid; }
    const FirmwareCheckResult& LastCheck() const { return m_check; }
    CFirmwareUpdateFlow& Flow() { return m_flow; }

public slots:
    void OnFileNameBrowse();
    void OnCheckFirmwareFile();
    void OnUpdateFirmware();
    void OnExit();
    // Refused while an update runs (as is closeEvent): the update cannot be
    // interrupted halfway, and a hidden dialog would let the main window take
    // input again.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Upload waits for a check that passes for the file named now: called on
    // every change of the file name and when a file is refused unread.
    void RequireNewCheck();
    void AppendStatus(const QString& line) override;
    void AppendStatus(const FirmwareStatusLine& line);
    void UpdateEnded() override;
    // A refused start: the message, then only Exit is left.
    void RefuseUpdate(const QString& message, bool asMessageBox);
    FirmwareControllerInfo ControllerInfo() const;

    IFirmwareUpdateOwner* m_owner;
    IKxController m_ctrl;
    QString m_lastDir;
    bool m_fileValid = false;
    FirmwareCheckResult m_check;
    CFirmwareUpdateFlow m_flow;
    bool m_cursorSet = false;
    bool m_updateRunning = false;
};

} // namespace kxlib

#endif

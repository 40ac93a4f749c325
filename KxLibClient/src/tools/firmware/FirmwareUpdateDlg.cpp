/*
 * Leads the user from choosing a file through checking it to programming the controller. The check
 * stores its result, hands the images to the update flow and sets m_fileValid, which opens the way
 * to Upload; a changed file name clears it again. The upload tests mode and connection first, then
 * runs the flow synchronously on the GUI thread. Status lines come back through AppendStatus,
 * which handles pending events, so the disabled controls and m_updateRunning are what keep the
 * user from interfering meanwhile. Without a controller set, check and upload do nothing.
 */
#include "tools/firmware/FirmwareUpdateDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextCursor>

#include "tools/firmware/IFirmwareUpdateOwner.h"
#include "window/UserPrompt.h"

namespace kxlib {

namespace {

// Appends `text` to `box` as a paragraph of plain text: most status lines
// carry texts of the update file or of the device, which are data, never
// markup (rich text would load whatever file an <img> names). An invalid
// `colour` keeps the box's own text colour.
void AppendPlainParagraph(QTextEdit* box, const QString& text, const QColor& colour)
{
    QScrollBar* scroll = box->verticalScrollBar();
    // Taken before the insertion, which raises the maximum. The view follows new lines only if it
    // stood at the end, so a user who scrolled up to read is not pulled away.
    const bool atEnd = scroll->value() >= scroll->maximum();
    // A cursor of its own leaves the box's visible cursor and selection alone.
    QTextCursor end(box->document());
    end.movePosition(QTextCursor::End);
    // An empty document already holds one block; inserting another would leave a blank first line.
    if (!box->document()->isEmpty())
        end.insertBlock(QTextBlockFormat(), QTextCharFormat());
    QTextCharFormat format;
    if (colour.isValid())
        format.setForeground(colour);
    end.insertText(text, format);
    if (atEnd)
        scroll->setValue(scroll->maximum());
}

} // namespace

CFirmwareUpdateDlg::CFirmwareUpdateDlg(IFirmwareUpdateOwner* owner, QWidget* parent,
                                       Qt::WindowFlags flags)
    : QDialog(parent, flags), m_owner(owner), m_flow(this, owner)
{
    setupUi(this);
    m_fileNameEdit->setText(m_owner->LastFirmwareFile());
    // The remembered file name is merely a suggestion: it has to pass a check in this dialog
    // before Upload opens.
    m_updateFirmwareButton->setEnabled(false);
    connect(m_browseButton, &QPushButton::clicked, this, &CFirmwareUpdateDlg::OnFileNameBrowse);
    connect(m_checkFirmwareButton, &QPushButton::clicked, this,
            &CFirmwareUpdateDlg::OnCheckFirmwareFile);
    connect(m_updateFirmwareButton, &QPushButton::clicked, this,
            &CFirmwareUpdateDlg::OnUpdateFirmware);
    connect(m_exitButton, &QPushButton::clicked, this, &CFirmwareUpdateDlg::OnExit);
    connect(m_fileNameEdit, &QLineEdit::textChanged, this, &CFirmwareUpdateDlg::RequireNewCheck);
}

CFirmwareUpdateDlg::~CFirmwareUpdateDlg()
{
    // The override cursor belongs to the whole application and would outlive the dialog if it were
    // not taken back here.
    if (m_cursorSet)
        QApplication::restoreOverrideCursor();
}

void CFirmwareUpdateDlg::SetController(IKxController ctrl)
{
    m_ctrl = ctrl;
    m_flow.SetController(ctrl);
}

void CFirmwareUpdateDlg::SetDevicePorts(unsigned short appPort, unsigned short bootPort)
{
    m_flow.SetPorts(appPort, bootPort);
}

// The flow blocks the GUI thread, so events are handled after each line to let the box repaint.
// This also delivers clicks and close requests in the middle of an update, which reject and
// closeEvent must then refuse.
void CFirmwareUpdateDlg::AppendStatus(const QString& line)
{
    AppendPlainParagraph(m_statusBox, line, QColor());
    QCoreApplication::processEvents();
}

void CFirmwareUpdateDlg::AppendStatus(const FirmwareStatusLine& line)
{
    AppendPlainParagraph(m_statusBox, line.text, line.warning ? QColor(Qt::red) : QColor());
}

void CFirmwareUpdateDlg::UpdateEnded()
{
    // Override cursors are stacked, so each set needs exactly one restore; the flag makes a
    // repeated call harmless.
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
    m_exitButton->setEnabled(true);
}

FirmwareControllerInfo CFirmwareUpdateDlg::ControllerInfo() const
{
    // Dereferences the controller without a test, so callers have to make sure that one is set, as
    // OnCheckFirmwareFile does.
    FirmwareControllerInfo info;
    info.vendor = QString::fromStdString(m_ctrl->GetControllerVendor());
    info.model = QString::fromStdString(m_ctrl->GetControllerModel());
    info.firmwareVersion = QString::fromStdString(m_ctrl->GetFirmwareVersion());
    info.hardwareVersion = QString::fromStdString(m_ctrl->GetHardwareVersion());
    info.fsblVersion = QString::fromStdString(m_ctrl->GetFsblVersion());
    info.connectionType = m_ctrl->GetConnectionType();
    return info;
}

void CFirmwareUpdateDlg::OnFileNameBrowse()
{
    // A reference to the owner's own string: the assignment further down changes it too, and with
    // it the start point of the next browse.
    const QString& last = m_owner->LastFirmwareFile();
    const QString fileName = CUserPrompt::OpenFileName(
        this, tr("Open encrypted firmware programming file"), last.isEmpty() ? m_lastDir : last,
        tr("Encrypted firmware programming file (*.fw_update)"));
    // Cancelling keeps the current file name and the result of its check.
    if (fileName.isEmpty())
        return;
    m_lastDir = QFileInfo(fileName).absolutePath();
    m_fileNameEdit->setText(fileName);
    m_owner->LastFirmwareFile() = m_fileNameEdit->text();
    // A new file must be checked before it can be programmed (even when
    // its name equals the one shown).
    RequireNewCheck();
}

void CFirmwareUpdateDlg::RequireNewCheck()
{
    m_fileValid = false;
    m_updateFirmwareButton->setEnabled(false);
}

void CFirmwareUpdateDlg::OnCheckFirmwareFile()
{
    if (!m_ctrl)
        return;
    QByteArray contents;
    switch (ReadFirmwareFile(m_fileNameEdit->text(), &contents)) {
    case FirmwareFileRead::NotOpened:
        AppendStatus(tr("Could not open file!"));
        return;
    case FirmwareFileRead::NotRegular:
        AppendStatus(tr("Not a regular file!"));
        RequireNewCheck();
        return;
    case FirmwareFileRead::TooLarge:
        AppendStatus(tr("File is too large to be an update file!"));
        RequireNewCheck();
        return;
    case FirmwareFileRead::Read:
        break;
    }
    m_check = CheckFirmwareFile(contents, ControllerInfo());
    // Shown whether or not the check passed, since these lines are where the user learns the
    // reason for a refusal.
    for (const FirmwareStatusLine& line : qAsConst(m_check.lines))
        AppendStatus(line);
    m_fileValid = m_check.valid;
    // The images are handed over even after a failed check; m_fileValid is what bars the upload
    // then.
    m_flow.SetImages(m_check);
    if (m_fileValid)
        m_owner->LastFirmwareFile() = m_fileNameEdit->text();
    m_updateFirmwareButton->setEnabled(m_fileValid);
}

void CFirmwareUpdateDlg::RefuseUpdate(const QString& message, bool asMessageBox)
{
    if (asMessageBox)
        CUserPrompt::Critical(this, tr("Firmware Update"), message);
    else
        AppendStatus(message);
    m_exitButton->setEnabled(true);
}

void CFirmwareUpdateDlg::OnUpdateFirmware()
{
    // The button state is not relied on alone, because this is a public slot that other code can
    // call directly.
    if (!m_ctrl || !m_fileValid)
        return;
    // Of these controls, just Exit is enabled again later, so another attempt needs a new dialog.
    // Disabling them also stops clicks that are delivered while status lines are written.
    for (QWidget* w :
         {static_cast<QWidget*>(m_exitButton), static_cast<QWidget*>(m_updateFirmwareButton),
          static_cast<QWidget*>(m_checkFirmwareButton), static_cast<QWidget*>(m_browseButton),
          static_cast<QWidget*>(m_fileNameEdit)})
        w->setEnabled(false);

    m_flow.TakeConnectionParams();
    if (m_ctrl->GetRunningMode() != RM_OFF) {
        RefuseUpdate(tr("Can not update firmware while controller not in OFF mode.\nPlease set "
                        "running mode to "
                        "OFF.\nFAILED"),
                     true);
        return;
    }
    const bool binary = m_flow.IsBinaryFamily();
    // The binary family's update frames have no working serial form: such a
    // controller is refused before anything is sent.
    if (binary && m_flow.IsSerial()) {
        RefuseUpdate(tr("Can not update firmware of this controller over USB/RS232.\nPlease "
                        "connect it over the "
                        "network and retry.\nFAILED"),
                     false);
        return;
    }
    // Any mode text other than "PERSISTENT" is refused, not DHCP alone. Serial connections have no
    // such condition, and the binary family is exempt.
    if (!m_flow.IsSerial() && m_flow.IpModeText() != "PERSISTENT" && !binary) {
        RefuseUpdate(tr("Can not update firmware while controller uses DHCP IP configuration "
                        "protocol.\nPlease set "
                        "persistent IP address.\nFAILED"),
                     true);
        return;
    }

    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_cursorSet = true;
    // The whole flow runs inside these calls.
    {
        // The rollback clears the flag at the end of this block, however it is left. For the
        // bootloader family the dialog can thus be closed again before UpdateEnded enables Exit.
        const QScopedValueRollback<bool> running(m_updateRunning, true);
        if (binary)
            m_flow.StartBinaryUpdate();
        else
            m_flow.StartBootloaderUpdate();
    }
    // For this family the wait cursor and the Exit button are not restored here; that is left to
    // the flow, which has UpdateEnded in its view interface.
    if (binary)
        return;
    UpdateEnded();
    m_owner->LastFirmwareFile() = m_fileNameEdit->text();
}

void CFirmwareUpdateDlg::OnExit()
{
    reject();
}

// Exit and the Escape key both end up here, so this one test covers them.
void CFirmwareUpdateDlg::reject()
{
    if (!m_updateRunning)
        QDialog::reject();
}

void CFirmwareUpdateDlg::closeEvent(QCloseEvent* event)
{
    // Ignoring the event leaves the window open and the update undisturbed.
    if (m_updateRunning)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

} // namespace kxlib

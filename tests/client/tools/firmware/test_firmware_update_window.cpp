// The firmware update as a user runs it from the main window: a connected
// network controller selected, the Firmware Update button, the modal dialog
// driven through Browse, Check and Upload, then the window after the update
// (the file kept for the next open, the controller listed again by the
// closing search, the link of the EEPROM step left alone by the disconnect
// events its failed reconnect attempts queued), and the update that can be
// left neither by Escape nor by a close request, with the main window taking
// no input meanwhile.
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QWindow>

#include <functional>

#include "client/tools/firmware/FirmwareFiles.h"
#include "client/tools/firmware/FirmwareTestFixture.h"
#include "support/ClientSimulators.h"
#include "support/ClientWindow.h"
#include "support/ModalDialog.h"
#include "window/UserPrompt.h"

using namespace kxlib;
using namespace kxtest;

namespace {

const QString kSerial = "00A0B1C2D3E4";
const QByteArray kProgram = Pattern(50, 7);
const QByteArray kEeprom = Pattern(40, 8);

// Presses `button` and, once the dialog it opens runs modally, calls `drive`
// with it from inside its event loop. False when no such dialog came up
// within 10 s (the dialog is then left to the test's own checks).
bool DriveModalDialog(QPushButton* button, const std::function<void(CFirmwareUpdateDlg*)>& drive)
{
    bool driven = false;
    AnswerNextModal<CFirmwareUpdateDlg>([drive](CFirmwareUpdateDlg& dlg) { drive(&dlg); }, &driven);
    button->click(); // returns when the dialog has closed
    return driven;
}

} // namespace

class TestFirmwareUpdateWindow : public QObject
{
    Q_OBJECT

    CSimulatorProcess m_sim;
    QString m_address;
    QTemporaryDir m_dir;
    QString m_file;

private slots:
    void initTestCase()
    {
        m_address = CClientSimulators::Address(21);
        QVERIFY(m_sim.Start("bootloader_controller.py", {"--address", m_address, "--udp"}));
        // The device restarts slower than the update first waits for it, so
        // the EEPROM step's first reconnect attempts fail.
        QVERIFY(SimSet(m_sim, {{"image_size", kProgram.size()},
                               {"restart_delay", 0.6},
                               {"firmware_after_update", "1.4"},
                               {"eeprom", "00112233"}}));
        QVERIFY(m_dir.isValid());
        m_file =
            WriteFile(m_dir, "pelkx.fw_update", BootloaderFamilyFile(kProgram, kEeprom).Build());
        QVERIFY(!m_file.isEmpty());
    }

    void cleanupTestCase() { m_sim.Stop(); }

    void updateFromTheMainWindow()
    {
        CClientWindow win;
        QVERIFY(win.SearchRange(m_address, m_address));
        QVERIFY(win.Connect(m_address));
        IKxController before = win.Selected();
        QCOMPARE(QString::fromStdString(before->GetSerialNumber()), kSerial);
        QCOMPARE(before->GetRunningMode(), RM_OFF);
        QPushButton* updateButton = win.Child<QPushButton>("m_firmwareUpdateButton");
        QVERIFY(updateButton->isEnabled());
        QVERIFY(win->m_lastFirmwareFile.isEmpty());

        // Every disconnect event the window handled, and whether the
        // controller was still connected once the window was done with it
        // (the window's own slot runs first: it was connected first).
        QList<bool> connectedAfterEvent;
        connect(win.Bridge(), &CCallbackEventHandler::Disconnect, this, [&](IKxController device) {
            connectedAfterEvent << (device && device->IsConnected());
        });

        QStringList status;
        QString fileShown;
        bool exitEnabled = false;
        const bool driven = DriveModalDialog(updateButton, [&](CFirmwareUpdateDlg* dlg) {
            dlg->SetWaits(ShortWaits());
            fileShown = Child<QLineEdit>(*dlg, "m_fileNameEdit")->text();
            CUserPrompt::PresetFileName(m_file);
            Child<QPushButton>(*dlg, "m_browseButton")->click();
            Child<QPushButton>(*dlg, "m_checkFirmwareButton")->click();
            QPushButton* upload = Child<QPushButton>(*dlg, "m_updateFirmwareButton");
            if (upload->isEnabled())
                upload->click();
            status = StatusLines(*dlg);
            QPushButton* exit = Child<QPushButton>(*dlg, "m_exitButton");
            exitEnabled = exit->isEnabled();
            exit->click();
        });
        QVERIFY(driven);
        QVERIFY(fileShown.isEmpty());
        QVERIFY(exitEnabled);
        QVERIFY(CUserPrompt::TakeShown().isEmpty());

        const QStringList expected =
            QStringList{"Erasing device EEPROM memory successfull.", "Reseting device...",
                        "Reseting device successfull."}
            + kBootloaderPassLines;
        KX_VERIFY_IN_ORDER(status, expected);
        QCOMPARE(status.last(), expected.last());

        // The device holds the file's chunks; the EEPROM went through the
        // link of the EEPROM step, once.
        const QJsonObject state = SimState(m_sim);
        QCOMPARE(state.value("program").toString(), QString(kProgram.toHex()));
        QCOMPARE(state.value("eeprom").toString(), QString(kEeprom.toHex()));
        const QJsonArray writes = SimCommand(m_sim, "received").value("eeprom_writes").toArray();
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes.at(0).toObject().value("via").toString(), QString("tcp"));

        // The failed reconnect attempts raised disconnect events, and those
        // the window handled while the fresh link was up left it up.
        QVERIFY2(connectedAfterEvent.contains(true),
                 qPrintable(QString::number(connectedAfterEvent.size())));

        // The window after the update: the file is kept, the closing search
        // listed the controller again as it restarted, disconnected.
        QCOMPARE(win->m_lastFirmwareFile, m_file);
        QTreeWidgetItem* row = win.Row(m_address);
        QVERIFY(row);
        IKxController after = win.Controller(m_address);
        QVERIFY(after);
        QCOMPARE(QString::fromStdString(after->GetSerialNumber()), kSerial);
        QCOMPARE(QString::fromStdString(after->GetFirmwareVersion()), QString("1.4"));
        QVERIFY(!after->IsConnected());
        QCOMPARE(row->toolTip(0), QString("Disconnected"));
        QVERIFY(!before->IsConnected());

        // The next open of the dialog offers the same file, for a controller
        // connected again.
        QVERIFY(win.Connect(m_address));
        QVERIFY(updateButton->isEnabled());
        fileShown.clear();
        QVERIFY(DriveModalDialog(updateButton, [&](CFirmwareUpdateDlg* dlg) {
            fileShown = Child<QLineEdit>(*dlg, "m_fileNameEdit")->text();
            Child<QPushButton>(*dlg, "m_exitButton")->click();
        }));
        QCOMPARE(fileShown, m_file);
        QVERIFY(win.Controller(m_address)->IsConnected());
    }

    // Escape and a close request (Alt+F4, the title bar) come while the
    // update runs, as the dialog processes events after a status line:
    // the dialog stays shown and modal, the update goes on to its end, and
    // a click on another controller of the main window's list changes
    // nothing. Once the update has ended, Escape closes the dialog.
    void updateCannotBeLeftWhileItRuns()
    {
        const QString address = CClientSimulators::Address(23);
        const QString bystanderAddress = CClientSimulators::Address(24);
        CSimulatorProcess device;
        QVERIFY(device.Start("bootloader_controller.py", {"--address", address, "--udp"}));
        QVERIFY(SimSet(device, {{"image_size", kProgram.size()}, {"restart_delay", 0.05}}));
        CClientSimulators bystander;
        QVERIFY(bystander.StartText(24));

        CClientWindow win;
        QVERIFY(win.SearchRange(address, bystanderAddress));
        QVERIFY(win.Row(bystanderAddress));
        QVERIFY(win.Connect(address));
        QTreeWidget* tree = win.Child<QTreeWidget>("m_controllersTree");

        bool interfered = false;
        bool shownAfterEscape = false;
        bool closeAccepted = true;
        bool shownAfterClose = false;
        bool modalAfterClose = false;
        QString currentAfterClick;
        QStringList status;
        bool closedByEscapeAfterwards = false;
        const auto interfere = [&](CFirmwareUpdateDlg* dlg) {
            interfered = true;
            QTest::keyClick(dlg, Qt::Key_Escape);
            shownAfterEscape = dlg->isVisible();
            closeAccepted = dlg->windowHandle()->close();
            shownAfterClose = dlg->isVisible();
            modalAfterClose = QApplication::activeModalWidget() == dlg;
            QTreeWidgetItem* other = win.Row(bystanderAddress);
            const QPoint at =
                tree->viewport()->mapTo(&win.Window(), tree->visualItemRect(other).center());
            QTest::mouseClick(win->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
            currentAfterClick = tree->currentItem() ? tree->currentItem()->text(0) : QString();
        };
        const bool driven = DriveModalDialog(
            win.Child<QPushButton>("m_firmwareUpdateButton"), [&](CFirmwareUpdateDlg* dlg) {
                dlg->SetWaits(ShortWaits());
                Child<QLineEdit>(*dlg, "m_fileNameEdit")->setText(m_file);
                Child<QPushButton>(*dlg, "m_checkFirmwareButton")->click();
                // The user acts while the dialog processes the events that
                // came after this status line, in the middle of the update.
                QTextEdit* box = Child<QTextEdit>(*dlg, "m_statusBox");
                connect(box, &QTextEdit::textChanged, dlg, [&, box, dlg]() {
                    if (!interfered
                        && box->document()->lastBlock().text() == "Connecting to bootloader...")
                        QTimer::singleShot(0, dlg, [&, dlg]() { interfere(dlg); });
                });
                QPushButton* upload = Child<QPushButton>(*dlg, "m_updateFirmwareButton");
                if (upload->isEnabled())
                    upload->click();
                status = StatusLines(*dlg);
                QTest::keyClick(dlg, Qt::Key_Escape);
                closedByEscapeAfterwards = !dlg->isVisible();
            });
        QVERIFY(driven);
        QVERIFY(interfered);
        QVERIFY(shownAfterEscape);
        QVERIFY(!closeAccepted);
        QVERIFY(shownAfterClose);
        QVERIFY(modalAfterClose);
        QCOMPARE(currentAfterClick, address);
        KX_VERIFY_IN_ORDER(status, kBootloaderPassLines);
        QCOMPARE(SimState(device).value("program").toString(), QString(kProgram.toHex()));
        QVERIFY(closedByEscapeAfterwards);
    }
};

QTEST_MAIN(TestFirmwareUpdateWindow)
#include "test_firmware_update_window.moc"

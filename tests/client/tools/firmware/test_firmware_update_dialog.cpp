// The firmware update dialog's frame: its form, Browse, edits of the file
// name and Check with their effect on the update button, the file that
// cannot be opened, files Check must not read (FIFOs, devices, directories,
// files too large), the starts that are refused (running mode, DHCP), the
// waits of the device's timing, and a screenshot of the dialog after a check.
#include <QDir>
#include <QScrollBar>

#include <memory>

#include "client/tools/firmware/FirmwareFiles.h"
#include "client/tools/firmware/FirmwareTestFixture.h"
#include "support/FifoWatch.h"
#include "window/UserPrompt.h"

using namespace kxlib;
using namespace kxtest;

class TestFirmwareUpdateDialog : public QObject
{
    Q_OBJECT

    CSimulatorProcess m_persistent;
    CSimulatorProcess m_dhcp;
    IKxController m_ctrl; // persistent address
    IKxController m_dhcpCtrl;
    QTemporaryDir m_dir;
    QString m_goodFile;
    QString m_badFile;

    static bool Enabled(QObject& dlg, const char* name)
    {
        return Child<QWidget>(dlg, name)->isEnabled();
    }

private slots:
    void initTestCase()
    {
        CUserPrompt::SetScripted(true);
        const QString a1 = UniqueLoopbackAddress(3);
        const QString a2 = UniqueLoopbackAddress(4);
        QVERIFY(m_persistent.Start("bootloader_controller.py", {"--address", a1, "--udp"}));
        QVERIFY(m_dhcp.Start("bootloader_controller.py", {"--address", a2, "--udp"}));
        QVERIFY(
            SimSet(m_dhcp, {{"identity", QJsonObject{{"dhcp", true}, {"mac", "00A0B1C2D3E5"}}}}));
        IKxLibAPI api = kxclienttest::StartLibrary(2.0);
        QVERIFY(api);
        QVERIFY(api->FindControllersOnIp("PELKX", Ipv4(a1), Ipv4(a2)));
        for (IKxController c : api->GetAllControllers()) {
            if (c->GetConnectionParam(2) == "DHCP")
                m_dhcpCtrl = c;
            else
                m_ctrl = c;
        }
        QVERIFY(m_ctrl);
        QVERIFY(m_dhcpCtrl);
        QVERIFY(m_dir.isValid());
        m_goodFile = WriteFile(m_dir, "good.fw_update", BootloaderFamilyFile().Build());
        CUpdateFileBuilder bad = BootloaderFamilyFile();
        bad.Set("VENDOR_NAME", "Other");
        m_badFile = WriteFile(m_dir, "bad.fw_update", bad.Build());
    }

    void cleanupTestCase()
    {
        ExitKxLibAPI();
        m_persistent.Stop();
        m_dhcp.Stop();
    }

    void init()
    {
        CUserPrompt::Reset();
        CUserPrompt::SetScripted(true);
    }

    void formAndInitialState()
    {
        CFakeOwner owner;
        owner.lastFile = "/some/where/last.fw_update";
        CFirmwareUpdateDlg dlg(&owner);
        QCOMPARE(dlg.objectName(), QString("ui_CFirmwareUpdateDlg"));
        QCOMPARE(dlg.windowTitle(), QString("Firmware Update Dialog"));
        QCOMPARE(dlg.size(), QSize(675, 561));
        QCOMPARE(dlg.font().family(), QString("Arial"));
        const QList<QPair<const char*, QString>> texts = {
            {"m_fileNameLabel", "File name"},
            {"m_browseButton", "Browse..."},
            {"m_checkFirmwareButton", "Check firmware file"},
            {"m_updateFirmwareButton", "Upload new firmware to device"},
            {"m_exitButton", "Exit"},
            {"label_4", "Status"}};
        for (const auto& t : texts) {
            QObject* w = dlg.findChild<QObject*>(t.first);
            QVERIFY2(w, t.first);
            QCOMPARE(w->property("text").toString(), t.second);
        }
        QCOMPARE(Child<QLineEdit>(dlg, "m_fileNameEdit")->text(), owner.lastFile);
        QVERIFY(Child<QTextEdit>(dlg, "m_statusBox")->isReadOnly());
        QVERIFY(!Enabled(dlg, "m_updateFirmwareButton"));
        QVERIFY(Enabled(dlg, "m_checkFirmwareButton"));
        QVERIFY(Enabled(dlg, "m_browseButton"));
    }

    // The device's timing: the long waits of an update, which a user sees
    // as pauses (the polls and one-second tries in between are not told
    // apart, and the update tests run them shortened).
    void defaultWaitsAreTheDevicesTiming()
    {
        CFakeOwner owner;
        CFirmwareUpdateDlg dlg(&owner);
        const FirmwareUpdateWaits& w = dlg.Waits();
        QCOMPARE(w.bootEraseMs, 10000ul);      // each try to erase over the network
        QCOMPARE(w.serialErasePollMs, 9000ul); // each try to erase over a serial line
        QCOMPARE(w.restartMs, 20000ul);        // the restart before the EEPROM step
        QCOMPARE(w.reconnectMs, 10000ul);      // connecting to the restarted device
        QCOMPARE(w.eepromWriteMs, 10000ul);    // writing its EEPROM
        QCOMPARE(w.finishMs, 8000ul);          // before the closing search
        QCOMPARE(w.finishBinaryMs, 15000ul);   // the same for the binary family
    }

    void checkEnablesUpdateOnlyForAFileThatFits()
    {
        CFakeOwner owner;
        CFirmwareUpdateDlg dlg(&owner);
        dlg.SetController(m_ctrl);
        // Shown, so that the picture saved below is the dialog a user sees.
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QLineEdit* edit = Child<QLineEdit>(dlg, "m_fileNameEdit");
        QPushButton* check = Child<QPushButton>(dlg, "m_checkFirmwareButton");

        edit->setText(m_badFile);
        check->click();
        QVERIFY(!Enabled(dlg, "m_updateFirmwareButton"));
        QVERIFY(owner.lastFile.isEmpty());
        QCOMPARE(StatusLines(dlg).last(),
                 QString("Programming file is NOT compatible with selected device... Programming "
                         "is disabled... FAILED"));

        edit->setText(m_goodFile);
        check->click();
        QVERIFY(Enabled(dlg, "m_updateFirmwareButton"));
        QCOMPARE(owner.lastFile, m_goodFile);
        QCOMPARE(StatusLines(dlg).last(), QString("Programming file is compatible with selected "
                                                  "device... Programming is enabled... PASSED"));
        const QScrollBar* scroll = Child<QTextEdit>(dlg, "m_statusBox")->verticalScrollBar();
        QTRY_COMPARE(scroll->value(), scroll->maximum());
        dlg.grab().save(QStringLiteral(KXTEST_BINARY_DIR) + "/firmware_update_dialog.png");

        // A file that cannot be opened changes nothing else (here the file
        // named went away after its check passed).
        const QString vanishing =
            WriteFile(m_dir, "vanishing.fw_update", BootloaderFamilyFile().Build());
        edit->setText(vanishing);
        check->click();
        QVERIFY(Enabled(dlg, "m_updateFirmwareButton"));
        QVERIFY(QFile::remove(vanishing));
        check->click();
        QCOMPARE(StatusLines(dlg).last(), QString("Could not open file!"));
        QVERIFY(Enabled(dlg, "m_updateFirmwareButton"));
        QVERIFY(dlg.IsFileValid());

        // Browsing to another file asks for a new check.
        CUserPrompt::PresetFileName(m_badFile);
        Child<QPushButton>(dlg, "m_browseButton")->click();
        QCOMPARE(edit->text(), m_badFile);
        QCOMPARE(owner.lastFile, m_badFile);
        QVERIFY(!Enabled(dlg, "m_updateFirmwareButton"));
        QVERIFY(!dlg.IsFileValid());

        // Upload programs what the last check read, so any change of the
        // file name asks for a check of the file it names now: typing, even
        // back to the name checked, or a name set at once (a paste).
        edit->setText(m_goodFile);
        check->click();
        QVERIFY(Enabled(dlg, "m_updateFirmwareButton"));
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QVERIFY(!Enabled(dlg, "m_updateFirmwareButton"));
        QVERIFY(!dlg.IsFileValid());
        QTest::keyClicks(edit, m_goodFile.right(1));
        QCOMPARE(edit->text(), m_goodFile);
        QVERIFY(!Enabled(dlg, "m_updateFirmwareButton"));
        check->click();
        QVERIFY(Enabled(dlg, "m_updateFirmwareButton"));
        const QString other = WriteFile(
            m_dir, "other.fw_update", BootloaderFamilyFile(Pattern(30, 5), Pattern(20, 6)).Build());
        edit->setText(other);
        QVERIFY(!Enabled(dlg, "m_updateFirmwareButton"));
        QVERIFY(!dlg.IsFileValid());
        // Its own check passes, with its own chunks.
        check->click();
        QVERIFY(Enabled(dlg, "m_updateFirmwareButton"));
        QCOMPARE(dlg.LastCheck().programChunk, Pattern(30, 5));
    }

    // Check reads only a regular file of a size an update file can have:
    // a FIFO would block it until someone writes, a device or a file too
    // large would fill the memory. Each row puts such a thing in place of
    // a file whose check passed: Check refuses it unread, with its line,
    // and Upload is disabled.
    void refusesWhatIsNoUpdateFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        const QString notRegular = "Not a regular file!";
        QTest::newRow("FIFO") << "fifo" << notRegular;
        QTest::newRow("character device") << "device" << notRegular;
        QTest::newRow("directory") << "directory" << notRegular;
        QTest::newRow("larger than any update file") << "large"
                                                     << "File is too large to be an update file!";
    }
    void refusesWhatIsNoUpdateFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = WriteFile(dir, "replaced.fw_update", BootloaderFamilyFile().Build());
        CFakeOwner owner;
        CFirmwareUpdateDlg dlg(&owner);
        dlg.SetController(m_ctrl);
        Child<QLineEdit>(dlg, "m_fileNameEdit")->setText(path);
        QPushButton* check = Child<QPushButton>(dlg, "m_checkFirmwareButton");
        check->click();
        QVERIFY(Enabled(dlg, "m_updateFirmwareButton"));

        QVERIFY(QFile::remove(path));
        std::unique_ptr<CFifoWatch> fifo;
        if (kind == "fifo") {
            fifo = std::make_unique<CFifoWatch>(path);
            QVERIFY(fifo->IsValid());
        } else if (kind == "device") {
            QVERIFY(QFile::link("/dev/null", path));
        } else if (kind == "directory") {
            QVERIFY(QDir().mkdir(path));
        } else {
            QFile large(path);
            QVERIFY(large.open(QIODevice::WriteOnly));
            QVERIFY(large.resize(kMaxFirmwareFileSize + 1)); // sparse: no disk used
        }
        const int linesBefore = StatusLines(dlg).size();
        check->click();
        QCOMPARE(StatusLines(dlg).mid(linesBefore), QStringList{message});
        QVERIFY(!Enabled(dlg, "m_updateFirmwareButton"));
        QVERIFY(!dlg.IsFileValid());
        if (fifo)
            QCOMPARE(fifo->ReaderOpens(), 0);
    }

    // A refused start sends nothing to the device and leaves only Exit.
    void refusedStarts_data()
    {
        QTest::addColumn<bool>("dhcp");
        QTest::addColumn<int>("runningMode");
        QTest::addColumn<QString>("message");
        QTest::newRow("running mode not off")
            << false << int(RM_CONTINUOUS)
            << "Can not update firmware while controller not in OFF mode.\nPlease set running mode "
               "to OFF.\nFAILED";
        QTest::newRow("DHCP address")
            << true << int(RM_OFF)
            << "Can not update firmware while controller uses DHCP IP configuration "
               "protocol.\nPlease set persistent IP address.\nFAILED";
    }
    void refusedStarts()
    {
        QFETCH(bool, dhcp);
        QFETCH(int, runningMode);
        QFETCH(QString, message);
        IKxController ctrl = dhcp ? m_dhcpCtrl : m_ctrl;
        CSimulatorProcess& sim = dhcp ? m_dhcp : m_persistent;
        QVERIFY(SimClearReceived(sim));
        ctrl->SetRunningMode(static_cast<_RunMode>(runningMode));
        CFakeOwner owner;
        CFirmwareUpdateDlg dlg(&owner);
        dlg.SetController(ctrl);
        Child<QLineEdit>(dlg, "m_fileNameEdit")->setText(m_goodFile);
        Child<QPushButton>(dlg, "m_checkFirmwareButton")->click();
        QVERIFY(Enabled(dlg, "m_updateFirmwareButton"));
        Child<QPushButton>(dlg, "m_updateFirmwareButton")->click();
        ctrl->SetRunningMode(RM_OFF);

        const QList<CUserPrompt::Shown> shown = CUserPrompt::TakeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).icon, QMessageBox::Critical);
        QCOMPARE(shown.at(0).title, QString("Firmware Update"));
        QCOMPARE(shown.at(0).text, message);
        QVERIFY(Enabled(dlg, "m_exitButton"));
        for (const char* name : {"m_updateFirmwareButton", "m_checkFirmwareButton",
                                 "m_browseButton", "m_fileNameEdit"})
            QVERIFY2(!Enabled(dlg, name), name);
        QVERIFY(owner.searches.isEmpty());
        const QJsonObject received = SimCommand(sim, "received");
        QVERIFY(received.value("app_commands").toArray().isEmpty());
        QVERIFY(received.value("boot").toArray().isEmpty());
    }

    void exitRejects()
    {
        CFakeOwner owner;
        CFirmwareUpdateDlg dlg(&owner);
        dlg.show();
        Child<QPushButton>(dlg, "m_exitButton")->click();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(!dlg.isVisible());
    }
};

QTEST_MAIN(TestFirmwareUpdateDialog)
#include "test_firmware_update_dialog.moc"

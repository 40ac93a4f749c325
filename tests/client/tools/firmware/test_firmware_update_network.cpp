// The bootloader family's update over the network against a simulated
// controller with its bootloader: a full update (the image the device holds
// equals the file's chunks, the status lines come in order, the controller
// is found again), a device that fails each step in turn, and the
// application and bootloader requests as the device receives them; a
// datagram that looks like markup shown as it came.
#include <QTextBlock>
#include <QUdpSocket>

#include "client/tools/firmware/FirmwareFiles.h"
#include "client/tools/firmware/FirmwareTestFixture.h"
#include "support/FifoWatch.h"
#include "window/UserPrompt.h"

using namespace kxlib;
using namespace kxtest;

namespace {

const QString kSerial = "00A0B1C2D3E4";
const QByteArray kProgram = Pattern(50, 3); // pieces of 24, 24 and 2 bytes
const QByteArray kEeprom = Pattern(40, 4);

} // namespace

class TestFirmwareUpdateNetwork : public QObject
{
    Q_OBJECT

    CSimulatorProcess m_sim;
    QString m_address;
    IKxController m_ctrl;
    QTemporaryDir m_dir;
    QString m_file;

    QStringList RunUpdate(CFakeOwner& owner, double* seconds = nullptr)
    {
        return kxtest::RunUpdate(owner, m_ctrl, m_file, seconds);
    }

    // The device powered up in its application, whose program memory is
    // whole (a reset of its bootloader restarts it), with its old EEPROM.
    void ResetDevice()
    {
        QVERIFY(SimFault(m_sim, "none"));
        QVERIFY(SimSet(m_sim,
                       {{"boot_mode", "app"}, {"eeprom", "00112233"}, {"program_complete", true}}));
        QVERIFY(SimClearReceived(m_sim));
    }

private slots:
    void initTestCase()
    {
        CUserPrompt::SetScripted(true);
        m_address = UniqueLoopbackAddress(1);
        QVERIFY(m_sim.Start("bootloader_controller.py", {"--address", m_address, "--udp"}));
        QVERIFY(SimSet(m_sim, {{"image_size", kProgram.size()}, {"restart_delay", 0.05}}));
        m_ctrl = StartAndFindOne("PELKX", m_address);
        QVERIFY(m_ctrl);
        QCOMPARE(QString::fromStdString(m_ctrl->GetSerialNumber()), kSerial);
        QCOMPARE(m_ctrl->GetRunningMode(), RM_OFF);
        QVERIFY(m_dir.isValid());
        m_file =
            WriteFile(m_dir, "pelkx.fw_update", BootloaderFamilyFile(kProgram, kEeprom).Build());
        QVERIFY(!m_file.isEmpty());
    }

    void cleanupTestCase()
    {
        ExitKxLibAPI();
        m_sim.Stop();
    }

    // Each row makes the device fail one step; the update ends with that
    // step's line and the FAILED line (or goes on where the step may fail),
    // within the waits it was given, and leaves only Exit.
    void deviceFailsAStep_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<bool>("eepromRewritten");
        // Bootloader reset requests the device received: those of the reset
        // step, and one after any failed bootloader step.
        QTest::addColumn<int>("resets");

        const QString eFailed = "Erasing device EEPROM memory failed. Device might already be in "
                                "bootloader mode. Continuing...";
        const QString bFailed =
            "Reseting device failed. Device might already be in bootloader mode. Continuing...";
        const QStringList rewritten = {
            "Connecting to controller...", "Programming controller EEPROM memory...",
            "Device EEPROM memory programmed successfully.", kFailedLine};
        QTest::newRow("E unanswered")
            << "step_silent" << QJsonObject{{"step", "E"}}
            << QStringList{eFailed, "Reseting device successfull.", kPassedLine} << true << true
            << 1;
        // The device stays in its application: the EEPROM that E erased is
        // written back all the same.
        QTest::newRow("B unanswered") << "step_silent" << QJsonObject{{"step", "B"}}
                                      << QStringList{"Erasing device EEPROM memory successfull.",
                                                     bFailed, "Connecting to bootloader failed!"}
                                             + rewritten
                                      << false << true << 1;
        // A failed bootloader step sends the device's bootloader its reset:
        // a device whose program memory is intact comes back and has its
        // EEPROM written back.
        QTest::newRow("connect unanswered")
            << "step_silent" << QJsonObject{{"step", "connect"}}
            << QStringList{"Connecting to bootloader failed!"} + rewritten << false << true << 1;
        QTest::newRow("erase with a wrong status")
            << "step_wrong_status" << QJsonObject{{"step", "erase"}}
            << QStringList{"Connected to bootloader.", "Erasing device program memory failed!"}
                   + rewritten
            << false << true << 1;
        // An erased memory with part of the image: the device stays in its
        // bootloader after the reset.
        QTest::newRow("second piece with a wrong sequence")
            << "step_wrong_sequence" << QJsonObject{{"step", "program"}, {"after", 1}}
            << QStringList{"Device program memory erased.",
                           "Device program memory programming failed!",
                           "Connecting to controller...",
                           "Device EEPROM memory programming failed!", kFailedLine}
            << false << false << 1;
        // The device wrote the last piece though its reply went astray.
        QTest::newRow("last piece answered from another port")
            << "step_other_port" << QJsonObject{{"step", "program"}, {"after", 2}}
            << QStringList{"Device program memory programming failed!"} + rewritten << false << true
            << 1;
        QTest::newRow("reset unanswered")
            << "step_silent" << QJsonObject{{"step", "reset"}}
            << QStringList{"Device program memory programmed successfully.",
                           "Device reseting failed!", "Connecting to controller...",
                           "Device EEPROM memory programming failed!", kFailedLine}
            << false << false << 4 + 1;
        // The four tries of the reset step go unanswered, the one after
        // them restarts the device.
        QTest::newRow("reset unanswered by its tries")
            << "step_silent" << QJsonObject{{"step", "reset"}, {"times", 4}}
            << QStringList{"Device program memory programmed successfully.",
                           "Device reseting failed!"}
                   + rewritten
            << false << true << 4 + 1;
        // The program memory is written, but the controller never comes back.
        QTest::newRow("device does not come back")
            << "never_back" << QJsonObject{}
            << QStringList{"Device reseted successfully.", "Connecting to controller...",
                           "Device EEPROM memory programming failed!", kFailedLine}
            << false << false << 1;
        QTest::newRow("EEPROM write unanswered")
            << "step_silent" << QJsonObject{{"step", "eeprom"}}
            << QStringList{"Programming controller EEPROM memory...",
                           "Device EEPROM memory programming failed!", kFailedLine}
            << false << false << 1;
        QTest::newRow("EEPROM write refused")
            << "step_wrong_status" << QJsonObject{{"step", "eeprom"}}
            << QStringList{"Device EEPROM memory programming failed!", kFailedLine} << false
            << false << 1;
    }
    void deviceFailsAStep()
    {
        QFETCH(QString, mode);
        QFETCH(QJsonObject, params);
        QFETCH(QStringList, lines);
        QFETCH(bool, passed);
        QFETCH(bool, eepromRewritten);
        QFETCH(int, resets);
        ResetDevice();
        QVERIFY(SimFault(m_sim, mode, params));

        CFakeOwner owner;
        double seconds = 0;
        const QStringList status = RunUpdate(owner, &seconds);
        KX_VERIFY_IN_ORDER(status, lines);
        QCOMPARE(status.contains(kPassedLine), passed);
        QCOMPARE(status.last(), passed ? kPassedLine : kFailedLine);
        // Every wait of the chain added up, with room for a loaded machine.
        const FirmwareUpdateWaits w = ShortWaits();
        const double bound =
            (3 * w.appCommandMs + 4 * w.appCommandMs + 5 * w.bootConnectMs + 3 * w.bootEraseMs
             + 3 * 3 * w.bootProgramMs + (4 + 1) * w.bootResetMs + w.restartMs + w.reconnectMs
             + w.eepromWriteMs + w.finishMs)
                / 1000.0
            + 3.0;
        QVERIFY2(seconds < bound, qPrintable(QString::number(seconds)));
        QCOMPARE(owner.searches, QList<bool>{true});
        QVERIFY(owner.updateFlags.contains(IFirmwareUpdateOwner::kUpdateAll));
        QVERIFY(!m_ctrl->IsConnected());
        QCOMPARE(BootRequests(m_sim, 9).size(), resets);

        const QJsonObject state = SimState(m_sim);
        QCOMPARE(state.value("eeprom").toString() == QString(kEeprom.toHex()), eepromRewritten);
        // A device left with its EEPROM erased is one the update could not
        // reach again.
        if (!eepromRewritten)
            QVERIFY(state.value("boot_mode").toString() != "app" || mode == "step_silent"
                    || mode == "step_wrong_status");
    }

    // A device sent back to its application after a failed bootloader step
    // is found by the closing search, as it reports itself afterwards.
    void deviceBackAfterAFailedStepIsListedAgain_data()
    {
        // The step the device leaves unanswered, and its failure line.
        QTest::addColumn<QJsonObject>("silent");
        QTest::addColumn<QString>("failure");
        QTest::newRow("connect") << QJsonObject{{"step", "connect"}}
                                 << "Connecting to bootloader failed!";
        QTest::newRow("reset by its four tries")
            << QJsonObject{{"step", "reset"}, {"times", 4}} << "Device reseting failed!";
    }
    void deviceBackAfterAFailedStepIsListedAgain()
    {
        QFETCH(QJsonObject, silent);
        QFETCH(QString, failure);
        ResetDevice();
        QVERIFY(SimFault(m_sim, "step_silent", silent));
        CFakeOwner owner;
        owner.search = [this] {
            GetKxLibAPI()->FindControllersOnIp("PELKX", Ipv4(m_address), Ipv4(m_address));
        };
        const QStringList status = RunUpdate(owner);
        // The search replaced the controller the update ran with: the next
        // update runs with the one it found.
        const std::vector<IKxController> again = GetKxLibAPI()->GetAllControllers();
        if (again.size() == 1)
            m_ctrl = again.front();
        KX_VERIFY_IN_ORDER(
            status, (QStringList{failure, "Connecting to controller...",
                                 "Device EEPROM memory programmed successfully.", kFailedLine}));
        QCOMPARE(SimState(m_sim).value("boot_mode").toString(), QString("app"));
        QCOMPARE(owner.found, QStringList{"PELKX " + kSerial});
    }

    // A reply that does not come is waited for with the same request again:
    // same sequence number, same bytes, and the device writes the piece once.
    void resentRequestIsUnchanged()
    {
        ResetDevice();
        QVERIFY(SimFault(m_sim, "step_silent", {{"step", "program"}, {"after", 1}, {"times", 1}}));
        CFakeOwner owner;
        const QStringList status = RunUpdate(owner);
        QCOMPARE(status.last(), kPassedLine);
        const QList<QJsonObject> programs = BootRequests(m_sim, 4);
        QCOMPARE(programs.size(), 4);
        QCOMPARE(programs.at(1).value("seq"), programs.at(2).value("seq"));
        QCOMPARE(programs.at(1).value("data"), programs.at(2).value("data"));
        QCOMPARE(programs.at(3).value("seq").toInt(), programs.at(2).value("seq").toInt() + 1);
        QCOMPARE(SimState(m_sim).value("program").toString(), QString(kProgram.toHex()));
    }

    // The update shows every datagram it reads, whoever sent it, as it
    // came: text that looks like markup is not rendered (an <img> would make
    // the window read the file it names, and a FIFO there would hang it).
    void receivedTextIsShownAsPlainText()
    {
        ResetDevice();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        CFifoWatch fifo(dir.filePath("pipe"));
        QVERIFY(fifo.IsValid());
        const QByteArray stray = "<img src=\"" + fifo.Path().toLocal8Bit() + "\">";
        CFakeOwner owner;
        CFirmwareUpdateDlg dlg(&owner);
        dlg.SetController(m_ctrl);
        dlg.SetWaits(ShortWaits());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        Child<QLineEdit>(dlg, "m_fileNameEdit")->setText(m_file);
        Child<QPushButton>(dlg, "m_checkFirmwareButton")->click();
        QPushButton* upload = Child<QPushButton>(dlg, "m_updateFirmwareButton");
        QVERIFY(upload->isEnabled());

        // Sent to the dialog's socket while E waits for the device's reply.
        QTextEdit* box = Child<QTextEdit>(dlg, "m_statusBox");
        QUdpSocket sender;
        bool sent = false;
        connect(box, &QTextEdit::textChanged, &dlg, [&]() {
            if (!sent && box->document()->lastBlock().text().startsWith("Sending command = ")) {
                sent = true;
                sender.writeDatagram(stray, QHostAddress::LocalHost,
                                     dlg.Flow().Socket().localPort());
            }
        });
        upload->click();
        dlg.grab(); // lays out and paints every line

        QVERIFY(sent);
        QCOMPARE(fifo.ReaderOpens(), 0);
        const QStringList lines = StatusLines(dlg);
        QVERIFY2(lines.contains("Received message = " + QString::fromLatin1(stray)),
                 qPrintable(lines.join('\n')));
        QCOMPARE(lines.last(), kPassedLine);
    }

    // Last: the device takes the new firmware version.
    void fullUpdate()
    {
        ResetDevice();
        QVERIFY(SimSet(m_sim, {{"firmware_after_update", "1.4"}}));
        CFakeOwner owner;
        owner.search = [this] {
            GetKxLibAPI()->FindControllersOnIp("PELKX", Ipv4(m_address), Ipv4(m_address));
        };
        const QStringList status = RunUpdate(owner);
        const QString udp = "Tolvane#%1#" + kSerial;
        const QStringList expected = QStringList{"Sending command = " + udp.arg("E"),
                                                 "Received message = Tolvane!",
                                                 "Erasing device EEPROM memory successfull.",
                                                 "Reseting device...",
                                                 "Sending command = " + udp.arg("B"),
                                                 "Received message = Tolvane!",
                                                 "Reseting device successfull."}
                                     + kBootloaderPassLines;
        QVERIFY2(EndsWithRun(status, expected), qPrintable(status.join('\n')));

        const QJsonObject state = SimState(m_sim);
        QCOMPARE(state.value("program").toString(), QString(kProgram.toHex()));
        QCOMPARE(state.value("eeprom").toString(), QString(kEeprom.toHex()));
        QCOMPARE(state.value("boot_mode").toString(), QString("app"));

        const QJsonObject received = SimCommand(m_sim, "received");
        QStringList requests;
        for (const QJsonValue& v : received.value("boot").toArray()) {
            const QJsonObject o = v.toObject();
            requests << QString("%1/%2/%3/%4")
                            .arg(o.value("cmd").toInt())
                            .arg(o.value("seq").toInt())
                            .arg(o.value("device_id").toInt(), 4, 16, QChar('0'))
                            .arg(o.value("data").toString().size() / 2);
        }
        // Sequence numbers count on over the dialog's life: they start at 0
        // in a new dialog.
        QCOMPARE(requests, (QStringList{"3/0/d3e4/0", "7/1/d3e4/0", "4/2/d3e4/24", "4/3/d3e4/24",
                                        "4/4/d3e4/2", "9/5/d3e4/0"}));
        const QJsonArray writes = received.value("eeprom_writes").toArray();
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes.at(0).toObject().value("size").toInt(), kEeprom.size());

        // The closing search found the controller again.
        QCOMPARE(owner.searches, QList<bool>{true});
        QCOMPARE(owner.found, QStringList{"PELKX " + kSerial});
        // ... as a new controller with the firmware it restarted with, not
        // the one the update kept connected with what it read before.
        const std::vector<IKxController> again = GetKxLibAPI()->GetAllControllers();
        QCOMPARE(int(again.size()), 1);
        QCOMPARE(QString::fromStdString(again.front()->GetFirmwareVersion()), QString("1.4"));
        QVERIFY(!again.front()->IsConnected());
    }
};

QTEST_MAIN(TestFirmwareUpdateNetwork)
#include "test_firmware_update_network.moc"

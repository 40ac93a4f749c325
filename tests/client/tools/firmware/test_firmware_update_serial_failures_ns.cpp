// The firmware update over a serial line when the device fails a step: a
// simulated text-family controller with its serial bootloader on a pseudo-
// terminal (reached as /dev/ttyUSB0 in a /dev of the test's own) stops
// answering, or answers with a wrong status or sequence, at one step of the
// chain. The update must end with that step's line and the FAILED line,
// within the sum of the waits it was given, leave only Exit in the dialog,
// hand the window back its refresh and search, and leave the controller
// usable once the device is back in its application.
#include "client/tools/firmware/FirmwareFiles.h"
#include "client/tools/firmware/FirmwareTestFixture.h"
#include "support/SerialPorts.h"
#include "window/UserPrompt.h"

using namespace kxlib;
using namespace kxtest;

namespace {

const QString kPort = "/dev/ttyUSB0";
const QByteArray kProgram = Pattern(50, 7); // pieces of 24, 24 and 2 bytes
const QByteArray kEeprom = Pattern(40, 8);
const QString kOldEeprom = "00112233";

// Longest time of one serial bootloader exchange of `tries` tries in ms:
// each try polls at most budget / poll + 1 times without bytes (whether or
// not the tries share the budget), and each poll sleeps its interval and
// then waits up to 0.1 s for input.
double SerialExchangeMs(unsigned long pollMs, unsigned long budgetMs, int tries = 3)
{
    return tries * (budgetMs / pollMs + 1) * (pollMs + 100.0);
}

// The whole serial chain in seconds, every exchange at its longest, plus
// room for a loaded machine and the library's own serial connects in the
// EEPROM step.
double SerialChainBound(const FirmwareUpdateWaits& w)
{
    const double connect = SerialExchangeMs(w.serialConnectPollMs, w.serialConnectBudgetMs);
    const double ms = 4 * (w.appCommandMs + 500.0) + 5 * (w.appCommandMs + 500.0) + connect
                      + SerialExchangeMs(w.serialErasePollMs, 0)
                      + SerialExchangeMs(w.serialResetErasedPollMs, w.serialResetErasedBudgetMs)
                      + w.serialReconnectPauseMs + connect
                      + 2 * SerialExchangeMs(w.serialProgramPollMs, w.serialProgramBudgetMs)
                      + SerialExchangeMs(w.serialProgramLastPollMs, w.serialProgramBudgetMs)
                      + SerialExchangeMs(w.serialResetPollMs, w.serialResetBudgetMs)
                      + SerialExchangeMs(w.serialResetPollMs, w.serialResetBudgetMs, 1)
                      + w.restartMs + w.reconnectMs + w.eepromWriteMs + w.finishMs;
    return ms / 1000.0 + 4.0;
}

// The short waits of the other update tests, with the serial polls and the
// reconnect after the restart cut further: most rows here wait them out.
FirmwareUpdateWaits Waits()
{
    FirmwareUpdateWaits w = ShortWaits();
    w.appCommandMs = 100;
    w.serialConnectPollMs = 50;
    w.serialConnectBudgetMs = 100;
    w.serialProgramLastPollMs = 50;
    w.serialProgramBudgetMs = 100;
    w.reconnectMs = 300;
    return w;
}

} // namespace

class TestFirmwareUpdateSerialFailuresNs : public QObject
{
    Q_OBJECT

    CSimulatorProcess m_sim;
    CPrivateDev m_dev;
    IKxLibAPI m_api;
    IKxController m_ctrl;
    QTemporaryDir m_dir;
    QString m_file;

    // The device powered up again in its application, whose program memory
    // is whole (a reset of its bootloader restarts it), with its old EEPROM.
    void ResetDevice()
    {
        QVERIFY(SimFault(m_sim, "none"));
        QVERIFY(SimSet(m_sim,
                       {{"boot_mode", "app"}, {"eeprom", kOldEeprom}, {"program_complete", true}}));
        QVERIFY(SimClearReceived(m_sim));
    }

    QStringList RunUpdate(CFakeOwner& owner, double* seconds)
    {
        return kxtest::RunUpdate(owner, m_ctrl, m_file, seconds, Waits());
    }

    // After the update: the window was told to refresh and to search, no
    // message box came up, and the controller connects and reads again once
    // its device runs its application.
    void ExpectUsableAfterwards(const CFakeOwner& owner)
    {
        QCOMPARE(owner.searches, QList<bool>{true});
        QVERIFY(owner.updateFlags.contains(IFirmwareUpdateOwner::kUpdateAll));
        QVERIFY(CUserPrompt::TakeShown().isEmpty());
        QVERIFY(!m_ctrl->IsConnected());
        QVERIFY(SimFault(m_sim, "none"));
        QVERIFY(SimSet(m_sim, {{"boot_mode", "app"}}));
        QVERIFY(m_ctrl->Connect());
        QVERIFY(m_ctrl->BeginTransaction(TR_READ_ALL));
        QVERIFY(m_ctrl->WaitForTransaction());
        QCOMPARE(QString::fromStdString(m_ctrl->GetControllerModel()), QString("PELKX"));
        m_ctrl->Disconnect();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(CPrivateDev::InPrivateMountNamespace(),
                 "run through tests/tools/run_in_namespace.sh");
        CUserPrompt::SetScripted(true);
        QVERIFY(m_sim.Start("bootloader_controller.py", {"--no-tcp", "--no-udp", "--pty"}));
        QVERIFY(SimSet(m_sim, {{"image_size", kProgram.size()}, {"restart_delay", 0.05}}));
        QString error;
        QVERIFY2(MountSerialPorts(m_dev, {{kPort.mid(5), &m_sim}}, &error), qPrintable(error));

        m_api = kxclienttest::StartLibrary(0.5);
        QVERIFY(m_api);
        QVERIFY(m_api->FindControllers(CT_SERIAL, "*"));
        m_ctrl = Listed(m_api, kPort);
        QVERIFY(m_ctrl);
        QCOMPARE(m_ctrl->GetConnectionType(), CT_SERIAL);
        QVERIFY(m_dir.isValid());
        m_file =
            WriteFile(m_dir, "pelkx.fw_update", BootloaderFamilyFile(kProgram, kEeprom).Build());
        QVERIFY(!m_file.isEmpty());
    }

    void cleanupTestCase()
    {
        if (m_api)
            ExitKxLibAPI();
        m_sim.Stop();
        m_dev.Unmount();
    }

    // First, while the device's program memory is still empty: the erase
    // line itself is never answered, but the bootloader answers the reset
    // of the erased memory and the reconnect, so the erase counts as done
    // and the whole update passes.
    void unansweredEraseStillGoesOn()
    {
        ResetDevice();
        QVERIFY(SimSet(m_sim, {{"program_complete", false}}));
        QVERIFY(SimFault(m_sim, "step_silent", {{"step", "erase"}}));
        CFakeOwner owner;
        double seconds = 0;
        const QStringList status = RunUpdate(owner, &seconds);
        const QStringList lines = {"Connected to bootloader.",
                                   "Erasing device program memory...",
                                   "Device program memory erased.",
                                   "Device program memory programmed successfully.",
                                   "Device reseted successfully.",
                                   "Device EEPROM memory programmed successfully.",
                                   kPassedLine};
        KX_VERIFY_IN_ORDER(status, lines);
        QCOMPARE(status.last(), kPassedLine);
        QVERIFY2(seconds < SerialChainBound(Waits()), qPrintable(QString::number(seconds)));

        const QJsonObject state = SimState(m_sim);
        QCOMPARE(state.value("program").toString(), QString(kProgram.toHex()));
        QCOMPARE(state.value("eeprom").toString(), QString(kEeprom.toHex()));
        // The three erase lines went out, each with a sequence of its own.
        QList<int> eraseSequences;
        for (const QJsonObject& erase : BootRequests(m_sim, 7))
            eraseSequences << erase.value("seq").toInt();
        QCOMPARE(eraseSequences.size(), 3);
        QVERIFY(eraseSequences[0] < eraseSequences[1] && eraseSequences[1] < eraseSequences[2]);
        ExpectUsableAfterwards(owner);
    }

    // Each row makes the device fail one step.
    void deviceFailsAStep_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("eepromRewritten");
        // Reset lines (command 09) the bootloader received: the erase step's
        // reset of the erased memory, the reset step's, and one after any
        // failed bootloader step.
        QTest::addColumn<int>("resets");

        const QStringList rewritten = {
            "Connecting to controller...", "Programming controller EEPROM memory...",
            "Device EEPROM memory programmed successfully.", kFailedLine};
        const QString bFailed =
            "Reseting device failed. Device might already be in bootloader mode. Continuing...";
        // A failed bootloader step sends the bootloader its reset: the
        // device, whose program memory is intact, comes back and has its
        // EEPROM written back.
        QTest::newRow("connect unanswered")
            << "step_silent" << QJsonObject{{"step", "connect"}}
            << QStringList{"Erasing device EEPROM memory successfull.",
                           "Reseting device successfull.", "Connecting to bootloader...",
                           "Connecting to bootloader failed!"}
                   + rewritten
            << true << 1;
        QTest::newRow("second piece with a wrong sequence")
            << "step_wrong_sequence" << QJsonObject{{"step", "program"}, {"after", 1}}
            << QStringList{"Device program memory erased.", "Programming device program memory...",
                           "Device program memory programming failed!", kFailedLine}
            << false << 2;
        QTest::newRow("last piece unanswered")
            << "step_silent" << QJsonObject{{"step", "program_last"}}
            << QStringList{"Programming device program memory...",
                           "Device program memory programming failed!", kFailedLine}
            << false << 2;
        QTest::newRow("reset with a wrong status")
            << "step_wrong_status" << QJsonObject{{"step", "reset"}}
            << QStringList{"Device program memory programmed successfully.", "Reseting device...",
                           "Device reseting failed!", kFailedLine}
            << false << 1 + 3 + 1;
        // The three tries of the reset step go unanswered, the one after
        // them restarts the device.
        QTest::newRow("reset unanswered by its tries")
            << "step_silent" << QJsonObject{{"step", "reset"}, {"times", 3}}
            << QStringList{"Device program memory programmed successfully.",
                           "Device reseting failed!"}
                   + rewritten
            << true << 1 + 3 + 1;
        // The device never leaves its application: the EEPROM that E erased
        // is written back all the same, and the update still fails.
        QTest::newRow("B unanswered") << "step_silent" << QJsonObject{{"step", "B"}}
                                      << QStringList{"Erasing device EEPROM memory successfull.",
                                                     bFailed, "Connecting to bootloader failed!"}
                                             + rewritten
                                      << true << 0;
        QTest::newRow("EEPROM write refused")
            << "step_wrong_status" << QJsonObject{{"step", "eeprom"}}
            << QStringList{"Device reseted successfully.",
                           "Programming controller EEPROM memory...",
                           "Device EEPROM memory programming failed!", kFailedLine}
            << false << 2;
        // The program memory is written, but the application never comes back.
        QTest::newRow("device does not come back")
            << "never_back" << QJsonObject{}
            << QStringList{"Device reseted successfully.", "Connecting to controller...",
                           "Device EEPROM memory programming failed!", kFailedLine}
            << false << 2;
    }
    void deviceFailsAStep()
    {
        QFETCH(QString, mode);
        QFETCH(QJsonObject, params);
        QFETCH(QStringList, lines);
        QFETCH(bool, eepromRewritten);
        QFETCH(int, resets);
        ResetDevice();
        QVERIFY(SimFault(m_sim, mode, params));

        CFakeOwner owner;
        double seconds = 0;
        const QStringList status = RunUpdate(owner, &seconds);
        KX_VERIFY_IN_ORDER(status, lines);
        QVERIFY2(!status.contains(kPassedLine), qPrintable(status.join('\n')));
        QCOMPARE(status.last(), kFailedLine);
        QVERIFY2(seconds < SerialChainBound(Waits()), qPrintable(QString::number(seconds)));
        const QString eeprom = SimState(m_sim).value("eeprom").toString();
        QCOMPARE(eeprom == QString(kEeprom.toHex()), eepromRewritten);
        QCOMPARE(BootRequests(m_sim, 9).size(), resets);
        ExpectUsableAfterwards(owner);
    }
};

QTEST_MAIN(TestFirmwareUpdateSerialFailuresNs)
#include "test_firmware_update_serial_failures_ns.moc"

// The firmware update over serial lines, in a /dev of the test's own whose
// only ports are simulated devices (the closing search probes every port):
// a full update of a text-family controller through its application commands
// at 9600 and its bootloader at 115200, with the device EEPROM written back
// through the library once the device is back, and a binary-family
// controller on a serial line, whose update is refused before anything is
// sent.
#include "client/tools/firmware/FirmwareFiles.h"
#include "client/tools/firmware/FirmwareTestFixture.h"
#include "support/SerialPorts.h"
#include "window/UserPrompt.h"

using namespace kxlib;
using namespace kxtest;

namespace {

const QString kTextSerial = "00A0B1C2D3E4";
const QString kTextPort = "/dev/ttyUSB0";
const QString kBinaryPort = "/dev/ttyS1";
const QByteArray kProgram = Pattern(50, 5); // pieces of 24, 24 and 2 bytes
const QByteArray kEeprom = Pattern(40, 6);

} // namespace

class TestFirmwareUpdateSerialNs : public QObject
{
    Q_OBJECT

    CSimulatorProcess m_text;
    CSimulatorProcess m_binary;
    CPrivateDev m_dev;
    IKxLibAPI m_api;
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY2(CPrivateDev::InPrivateMountNamespace(),
                 "run through tests/tools/run_in_namespace.sh");
        CUserPrompt::SetScripted(true);
        QVERIFY(m_text.Start("bootloader_controller.py", {"--no-tcp", "--no-udp", "--pty"}));
        QVERIFY(SimSet(m_text, {{"image_size", kProgram.size()}, {"restart_delay", 0.05}}));
        QVERIFY(m_binary.Start("binary_controller.py",
                               {"--address", "127.0.0.1", "--no-tcp", "--no-udp"}));
        QString error;
        QVERIFY2(MountSerialPorts(
                     m_dev, {{kTextPort.mid(5), &m_text}, {kBinaryPort.mid(5), &m_binary}}, &error),
                 qPrintable(error));

        m_api = kxclienttest::StartLibrary(1.0);
        QVERIFY(m_api);
        QVERIFY(m_api->FindControllers(CT_SERIAL, "*"));
        QVERIFY(Listed(m_api, kTextPort));
        QVERIFY(Listed(m_api, kBinaryPort));
        QVERIFY(m_dir.isValid());
    }

    void cleanupTestCase()
    {
        if (m_api)
            ExitKxLibAPI();
        m_text.Stop();
        m_binary.Stop();
        m_dev.Unmount();
    }

    // The binary family's update frames have no serial form: the file checks
    // out, but the update ends with the refusal before a byte goes out, and
    // the controller stays as it was.
    void binaryFamilyOnASerialLineIsRefused()
    {
        IKxController ctrl = Listed(m_api, kBinaryPort);
        QVERIFY(ctrl);
        QVERIFY(!ctrl->GetFsblVersion().empty());
        QVERIFY(ctrl->Connect());
        QVERIFY(SimClearReceived(m_binary));

        CFakeOwner owner;
        const QStringList status =
            RunUpdate(owner, ctrl, WriteFile(m_dir, "drav2.fw_update", BinaryFamilyFile().Build()));
        QVERIFY2(status.contains("NOTE: Firmware update can last long for USB/RS232"),
                 qPrintable(status.join('\n')));
        QCOMPARE(status.mid(status.size() - 3),
                 (QStringList{"Can not update firmware of this controller over USB/RS232.",
                              "Please connect it over the network and retry.", "FAILED"}));
        QVERIFY(CUserPrompt::TakeShown().isEmpty());
        QVERIFY(owner.searches.isEmpty());
        QVERIFY(owner.updateFlags.isEmpty());
        QCOMPARE(SimReceived(m_binary), QJsonArray());
        // The link the controller had is still up and usable.
        QVERIFY(ctrl->IsConnected());
        QVERIFY(ctrl->BeginTransaction(TR_READ_ALL));
        QVERIFY(ctrl->WaitForTransaction());
        ctrl->Disconnect();
    }

    // Last: the closing search replaces the controllers of the first one.
    void fullUpdateOfATextControllerOnASerialLine()
    {
        IKxController ctrl = Listed(m_api, kTextPort);
        QVERIFY(ctrl);
        QCOMPARE(QString::fromStdString(ctrl->GetSerialNumber()), kTextSerial);
        // The window offers the update for a connected controller only: the
        // update must take the line over from it.
        QVERIFY(ctrl->Connect());
        QVERIFY(SimSet(m_text, {{"firmware_after_update", "1.4"}, {"eeprom", "00112233"}}));
        QVERIFY(SimClearReceived(m_text));

        CFakeOwner owner;
        owner.search = [this] { m_api->FindControllers(CT_SERIAL, "*"); };
        double seconds = 0;
        const QString file =
            WriteFile(m_dir, "pelkx.fw_update", BootloaderFamilyFile(kProgram, kEeprom).Build());
        const QStringList status = RunUpdate(owner, ctrl, file, &seconds);
        const QStringList expected =
            QStringList{"Erasing device EEPROM memory successfull.", "Reseting device...",
                        "Reseting device successfull."}
            + kBootloaderPassLines;
        QVERIFY2(EndsWithRun(status, expected), qPrintable(status.join('\n')));
        QVERIFY2(seconds < 10.0, qPrintable(QString::number(seconds)));

        // The device holds the file's chunks: program memory from the
        // bootloader, the EEPROM from the library's raw send.
        const QJsonObject state = SimState(m_text);
        QCOMPARE(state.value("program").toString(), QString(kProgram.toHex()));
        QCOMPARE(state.value("eeprom").toString(), QString(kEeprom.toHex()));
        QCOMPARE(state.value("boot_mode").toString(), QString("app"));

        // The application commands at the application's speed, the
        // bootloader lines at the bootloader's.
        const QJsonObject received = SimCommand(m_text, "received");
        QStringList app;
        for (const QJsonValue& v : received.value("app_commands").toArray()) {
            const QJsonObject o = v.toObject();
            app << QString("%1/%2/%3")
                       .arg(o.value("cmd").toString(), o.value("via").toString())
                       .arg(o.value("baud").toInt());
        }
        QCOMPARE(app, (QStringList{"E/pty/9600", "B/pty/9600"}));
        QStringList boot;
        for (const QJsonValue& v : received.value("boot").toArray()) {
            const QJsonObject o = v.toObject();
            QCOMPARE(o.value("baud").toInt(), 115200);
            boot << QString("%1/%2/%3")
                        .arg(o.value("cmd").toInt())
                        .arg(o.value("seq").toInt())
                        .arg(o.value("data").toString().size() / 2);
        }
        // Connect, erase, reset of the erased memory, connect again; then
        // the pieces numbered from 0, and the reset.
        QCOMPARE(boot, (QStringList{"3/0/0", "7/1/0", "9/2/0", "3/3/0", "4/0/24", "4/1/24", "4/2/2",
                                    "9/3/0"}));
        const QJsonArray writes = received.value("eeprom_writes").toArray();
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes.at(0).toObject().value("via").toString(), QString("pty"));
        QCOMPARE(writes.at(0).toObject().value("size").toInt(), kEeprom.size());

        // The closing search found the controller again on its port, as the
        // device reports itself after its restart (the link of the EEPROM
        // step was closed first: a search keeps a connected controller as it
        // was read before).
        QCOMPARE(owner.searches, QList<bool>{true});
        QVERIFY2(owner.found.contains("PELKX " + kTextSerial), qPrintable(owner.found.join(", ")));
        IKxController again = Listed(m_api, kTextPort);
        QVERIFY(again);
        QCOMPARE(QString::fromStdString(again->GetFirmwareVersion()), QString("1.4"));
        QVERIFY(!again->IsConnected());
    }
};

QTEST_MAIN(TestFirmwareUpdateSerialNs)
#include "test_firmware_update_serial_ns.moc"

// The serial bootloader exchange against the simulated bootloader on a
// pseudo-terminal: the lines as the device receives them and at which speed,
// a retry with a new sequence number, and replies that come late or after
// stray bytes.
#include "client/tools/firmware/FirmwareTestFixture.h"
#include "connection/SerialPort.h"
#include "tools/firmware/FirmwareExchange.h"

using namespace kxlib;
using namespace kxtest;

class TestSerialBootloaderExchange : public QObject
{
    Q_OBJECT

    CSimulatorProcess m_sim;
    QString m_pty;

    void Prepare(const QString& mode = "none", const QJsonObject& params = {})
    {
        QVERIFY(SimFault(m_sim, mode, params));
        QVERIFY(SimSet(m_sim, {{"boot_mode", "bootloader"}}));
        QVERIFY(SimClearReceived(m_sim));
    }

    static PortSettings BootSettings()
    {
        return PortSettings{BAUD_115200, DATA_BITS_8, PARITY_NONE, STOP_BITS_1, FLOW_NONE, 0, 0};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_sim.Start("bootloader_controller.py", {"--no-tcp", "--no-udp", "--pty"}));
        m_pty = m_sim.ReadyInfo().value("pty").toString();
        QVERIFY(!m_pty.isEmpty());
        QVERIFY(SimSet(m_sim, {{"image_size", 50}}));
    }
    void cleanupTestCase() { m_sim.Stop(); }

    void connectLineAtBootloaderSpeed()
    {
        Prepare();
        CSerialPort port(m_pty, BootSettings());
        CFirmwareExchange exchange(nullptr);
        exchange.SetSerialPort(&port);
        QVERIFY(
            exchange.SendAndWaitForResponseSerialBootLoaderCMD(BLDRSRL_CONNECT, {}, 3, 20, 200));
        QCOMPARE(exchange.SerialSequence(), 1);
        const QList<QJsonObject> lines = BootRequests(m_sim);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.at(0).value("line").toString(), QString(":00000103FC"));
        QCOMPARE(lines.at(0).value("baud").toInt(), 115200);
    }

    // An unanswered line is sent again as a new line with the next number.
    void retryCarriesANewSequence()
    {
        Prepare("step_silent", {{"step", "connect"}, {"times", 1}});
        CSerialPort port(m_pty, BootSettings());
        CFirmwareExchange exchange(nullptr);
        exchange.SetSerialPort(&port);
        exchange.SetSerialSequence(0x00FF);
        QVERIFY(
            exchange.SendAndWaitForResponseSerialBootLoaderCMD(BLDRSRL_CONNECT, {}, 3, 20, 100));
        const QList<QJsonObject> lines = BootRequests(m_sim);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0).value("line").toString(), QString(":00FF0103FD"));
        QCOMPARE(lines.at(1).value("line").toString(), QString(":01000103FB"));
        QCOMPARE(exchange.SerialSequence(), 0x0101);
    }

    // Every try collects its reply afresh: a reply to an earlier line that
    // arrives late, or noise before a reply, spoils no later try.
    void lateRepliesAndStrayBytes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<int>("lines");
        // Lands in the second try, just before that try's own reply.
        QTest::newRow("first reply late")
            << "step_late" << QJsonObject{{"step", "connect"}, {"delay", 0.7}, {"times", 1}} << 3;
        QTest::newRow("stray bytes before every reply")
            << "stray_bytes" << QJsonObject{{"bytes", "0d0a5a"}} << 1;
    }
    void lateRepliesAndStrayBytes()
    {
        QFETCH(QString, mode);
        QFETCH(QJsonObject, params);
        QFETCH(int, lines);
        Prepare(mode, params);
        CSerialPort port(m_pty, BootSettings());
        CFirmwareExchange exchange(nullptr);
        exchange.SetSerialPort(&port);
        // Three polls of 50 ms (and 0.1 s for input) per try.
        QVERIFY(
            exchange.SendAndWaitForResponseSerialBootLoaderCMD(BLDRSRL_CONNECT, {}, 3, 50, 100));
        QCOMPARE(BootRequests(m_sim).size(), lines);
    }

    // A silent bootloader ends each try after its poll budget; an erase with
    // no budget polls once per try.
    void silentBootloaderEndsWithinItsBudget()
    {
        Prepare("step_silent", {{"step", "erase"}});
        CSerialPort port(m_pty, BootSettings());
        CFirmwareExchange exchange(nullptr);
        exchange.SetSerialPort(&port);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!exchange.SendAndWaitForResponseSerialBootLoaderCMD(BLDRSRL_ERASE, {}, 3, 50, 0));
        // 3 tries of one poll: 50 ms, then at most 0.1 s waiting for input.
        QVERIFY2(timer.elapsed() < 3 * 150 + 500, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(BootRequests(m_sim).size(), 3);
    }

    void dataLinesAndTheLastPiece()
    {
        Prepare();
        QVERIFY(SimSet(m_sim, {{"image_size", 26}}));
        CSerialPort port(m_pty, BootSettings());
        CFirmwareExchange exchange(nullptr);
        exchange.SetSerialPort(&port);
        const QByteArray first(24, '\x11');
        const QByteArray last(2, '\x22');
        QVERIFY(
            exchange.SendAndWaitForResponseSerialBootLoaderCMD(BLDRSRL_PROGRAM, first, 3, 5, 200));
        // The device answers the last piece with status 40 08, which a plain
        // program line does not accept.
        QVERIFY(
            !exchange.SendAndWaitForResponseSerialBootLoaderCMD(BLDRSRL_PROGRAM, last, 1, 5, 200));
        QVERIFY(exchange.SendAndWaitForResponseSerialBootLoaderCMD(BLDRSRL_PROGRAM_LAST, last, 3, 5,
                                                                   200));
        const QList<QJsonObject> lines = BootRequests(m_sim);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0).value("line").toString(),
                 "*0000" + QString(first.toHex().toUpper()) + "68");
        QCOMPARE(lines.at(2).value("seq").toInt(), 2);
        QCOMPARE(lines.at(2).value("data").toString(), QString("2222"));
        QVERIFY(SimSet(m_sim, {{"image_size", 50}}));
    }
};

QTEST_GUILESS_MAIN(TestSerialBootloaderExchange)
#include "test_serial_bootloader_exchange.moc"

// Wire formats of the bootloader family's update: application commands,
// network bootloader datagrams with their acceptance rule, and the serial
// bootloader's hex lines with their reply check. Expected bytes are written
// out by hand from the formats.
#include <QtTest>

#include "tools/firmware/BootloaderProtocol.h"

using namespace kxlib;

namespace {

// Adjacent literals in the tables join before the call, so a frame can be split by field. fromHex
// skips characters that are not hexadecimal digits, so a mistyped digit shortens the bytes instead
// of raising an error.
QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// A network bootloader reply as a device sends it: the checked fields from
// the arguments, the unchecked ones filled with noise.
QByteArray Reply(quint16 magic, quint16 sequence, quint8 command, quint16 deviceId, quint16 status)
{
    // Offsets 2, 3, 7 to 9, 12 to 15 and 18 keep 0x77, while CreateBootloaderResponse has zeros
    // there. An accepted reply therefore shows that those bytes are not compared.
    QByteArray r(19, '\x77');
    // The 16-bit fields go high byte first: 0x5AA5 becomes 5A at offset 0 and A5 at offset 1.
    r[0] = char(magic >> 8);
    r[1] = char(magic);
    r[4] = char(sequence >> 8);
    r[5] = char(sequence);
    r[6] = char(command);
    r[10] = char(deviceId >> 8);
    r[11] = char(deviceId);
    r[16] = char(status >> 8);
    r[17] = char(status);
    return r;
}

// A serial bootloader reply line with a correct checksum over its seven
// bytes (0x30, 0x00, sequence, command, status).
QByteArray SerialReply(int sequence, quint8 command, quint16 status, const QByteArray& end = "\r\n")
{
    // The sequence is cut to its low 16 bits and, like the status, goes high byte first.
    const quint8 bytes[7] = {
        0x30,          0x00, quint8(sequence >> 8), quint8(sequence), command, quint8(status >> 8),
        quint8(status)};
    QByteArray line = "!";
    unsigned sum = 0;
    for (quint8 b : bytes) {
        // Padding keeps two digits per byte, so each field stays at a fixed column; without it
        // 0x09 would take one character and shift the rest.
        line += QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
        sum += b;
    }
    // The checksum brings the sum of all eight bytes to 0 modulo 256. For sequence 9, command 03
    // and status 4000 the sum is 30 + 09 + 03 + 40 = 7C, so it is 84 and the line reads
    // !3000000903400084. The outer mask turns 0x100 into 00 when the sum is already a multiple of
    // 256.
    line += QByteArray::number((0x100 - (sum & 0xFF)) & 0xFF, 16).rightJustified(2, '0').toUpper();
    return line + end;
}

} // namespace

// Qt Test runs each private slot as a test of its own; where a slot has a _data twin, that fills
// the table first and the slot then runs once per row. No state passes between tests. Commands
// travel through the tables as int, which QFETCH can read without registering the enums, and are
// cast back in the test.
class TestBootloaderProtocol : public QObject
{
    Q_OBJECT

private slots:
    void applicationCommands()
    {
        const QString sn = "001A2B3C4D5E";
        // With false as the last argument the texts are bare, and the reply is a fixed text
        // without the serial number. With true the request is framed by & and a carriage return,
        // and the expected reply also repeats the request's text, so it depends on both the
        // command and the serial number.
        QCOMPARE(AppCommandRequest(APP_ERASE_EEPROM, sn, false), QString("Tolvane#E#001A2B3C4D5E"));
        QCOMPARE(AppCommandRequest(APP_BOOTLOADER, sn, false), QString("Tolvane#B#001A2B3C4D5E"));
        QCOMPARE(AppCommandReply(APP_ERASE_EEPROM, sn, false), QString("Tolvane!"));
        QCOMPARE(AppCommandRequest(APP_ERASE_EEPROM, sn, true),
                 QString("&Tolvane#E#001A2B3C4D5E\r"));
        QCOMPARE(AppCommandRequest(APP_BOOTLOADER, sn, true), QString("&Tolvane#B#001A2B3C4D5E\r"));
        QCOMPARE(AppCommandReply(APP_BOOTLOADER, sn, true),
                 QString("&#1\rTolvane#B#001A2B3C4D5E\rTolvane!\r"));
    }

    void deviceId_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<int>("id");
        // With 12 characters the id is the number written by the last four digits, 4D5E here.
        QTest::newRow("12 characters") << "001A2B3C4D5E" << 0x4D5E;
        QTest::newRow("lower case") << "001a2b3c4dfe" << 0x4DFE;
        // At 14 and 10 characters the id is not the last four digits: the final pair fills both
        // bytes, so ...5566 gives 0x6666 and ...4455 gives 0x5555.
        QTest::newRow("14 characters") << "00112233445566" << 0x6666;
        QTest::newRow("10 characters") << "1122334455" << 0x5555;
        // Characters that are not hexadecimal give 0, as does an empty serial number.
        QTest::newRow("no hexadecimal") << "ABCDEFGHIJKL" << 0x0000;
        QTest::newRow("empty") << "" << 0;
    }
    void deviceId()
    {
        QFETCH(QString, serial);
        QFETCH(int, id);
        QCOMPARE(int(BootloaderDeviceId(serial)), id);
    }

    void networkRequestsAndExpectedReplies_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("sequence");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        // A request is 7 bytes: magic, device id, sequence, command. The reply is 19 bytes and has
        // the sequence at offset 4, the command at 6, the device id at 10 and the command's
        // accepted status bits at 16.
        QTest::newRow("connect") << int(BLDR_CONNECT) << 0 << Hex("5AA54D5E000003")
                                 << Hex("5AA50000000003000000"
                                        "4D5E"
                                        "00000000"
                                        "4000"
                                        "00");
        // The two bytes of 0x0102 differ, so a swapped byte order would show.
        QTest::newRow("program") << int(BLDR_PROGRAM) << 0x0102 << Hex("5AA54D5E010204")
                                 << Hex("5AA50000010204000000"
                                        "4D5E"
                                        "00000000"
                                        "0038"
                                        "00");
        QTest::newRow("erase") << int(BLDR_ERASE) << 0xFFFF << Hex("5AA54D5EFFFF07")
                               << Hex("5AA50000FFFF07000000"
                                      "4D5E"
                                      "00000000"
                                      "2000"
                                      "00");
        QTest::newRow("reset") << int(BLDR_RESET) << 7 << Hex("5AA54D5E000709")
                               << Hex("5AA50000000709000000"
                                      "4D5E"
                                      "00000000"
                                      "4000"
                                      "00");
    }
    void networkRequestsAndExpectedReplies()
    {
        QFETCH(int, command);
        QFETCH(int, sequence);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        const auto cmd = static_cast<BLDR_COMMAND>(command);
        QCOMPARE(CreateBootloaderCommand(cmd, 0x4D5E, quint16(sequence)), request);
        QCOMPARE(CreateBootloaderResponse(cmd, 0x4D5E, quint16(sequence)), reply);
    }

    void networkReplyRule_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<bool>("valid");
        QTest::newRow("exact") << Reply(0x5AA5, 5, 4, 0x4D5E, 0x0038) << true;
        // The status passes when it shares a bit with the expected 0x0038: 0x8010 & 0x0038 is
        // 0x0010. The extra bit 0x8000 does no harm.
        QTest::newRow("one accepted bit") << Reply(0x5AA5, 5, 4, 0x4D5E, 0x8010) << true;
        QTest::newRow("longer datagram") << Reply(0x5AA5, 5, 4, 0x4D5E, 0x0008) + "extra" << true;
        // 0x4000 is the status that answers a connect or a reset, but 0x4000 & 0x0038 is 0, so it
        // does not answer a program request.
        QTest::newRow("status shares no bit") << Reply(0x5AA5, 5, 4, 0x4D5E, 0x4000) << false;
        QTest::newRow("status zero") << Reply(0x5AA5, 5, 4, 0x4D5E, 0) << false;
        QTest::newRow("magic") << Reply(0xA55A, 5, 4, 0x4D5E, 0x0038) << false;
        QTest::newRow("sequence") << Reply(0x5AA5, 4, 4, 0x4D5E, 0x0038) << false;
        QTest::newRow("command") << Reply(0x5AA5, 5, 3, 0x4D5E, 0x0038) << false;
        QTest::newRow("device id") << Reply(0x5AA5, 5, 4, 0x4D5F, 0x0038) << false;
        // Only the last byte is cut off, and its value is not compared, so the length alone
        // refuses this reply.
        QTest::newRow("18 bytes") << Reply(0x5AA5, 5, 4, 0x4D5E, 0x0038).left(18) << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void networkReplyRule()
    {
        QFETCH(QByteArray, received);
        QFETCH(bool, valid);
        // The rows are built around these values: sequence 5, command 04 and device id 0x4D5E.
        // Each refused row of full length departs from them in one field.
        const QByteArray expected = CreateBootloaderResponse(BLDR_PROGRAM, 0x4D5E, 5);
        QCOMPARE(IsValidBootloaderResponse(received, expected), valid);
    }

    void serialLines_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("sequence");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("line");
        // A command line is a colon, the sequence in four digits, 01, the command and a checksum
        // that brings the byte sum to 0 modulo 256: 00 + 00 + 01 + 03 is 04, so FC.
        QTest::newRow("connect, sequence 0")
            << int(BLDRSRL_CONNECT) << 0 << QByteArray() << QByteArray(":00000103FC\r\n");
        QTest::newRow("erase") << int(BLDRSRL_ERASE) << 1 << QByteArray()
                               << QByteArray(":00010107F7\r\n");
        QTest::newRow("reset sends 09")
            << int(BLDRSRL_RESET) << 0x0102 << QByteArray() << QByteArray(":01020109F3\r\n");
        // Both resets send the same line; they differ in the reply status they accept, as
        // serialReplyCheck shows.
        QTest::newRow("reset of erased sends 09")
            << int(BLDRSRL_RESET_ERASED) << 0x0102 << QByteArray() << QByteArray(":01020109F3\r\n");
        // A data line starts with a star and carries no command byte. Its checksum covers sequence
        // and data: 00 + 02 + 10 + FF + 0A is 11B, of which 1B counts, so E5.
        QTest::newRow("data line")
            << int(BLDRSRL_PROGRAM) << 2 << Hex("10FF0A") << QByteArray("*000210FF0AE5\r\n");
        QTest::newRow("last data line")
            << int(BLDRSRL_PROGRAM_LAST) << 0x1234 << Hex("00") << QByteArray("*123400BA\r\n");
    }
    void serialLines()
    {
        QFETCH(int, command);
        QFETCH(int, sequence);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, line);
        const auto cmd = static_cast<BLDRSRL_COMMAND>(command);
        // The data packet builder takes no command, so a last piece has the same form as the
        // pieces before it.
        if (IsSerialDataCommand(cmd))
            QCOMPARE(CreateSerialBootloaderDataPacket(data, sequence), line);
        else
            QCOMPARE(CreateSerialBootloaderCommand(cmd, sequence), line);
    }

    // Every byte of a serial line: two hexadecimal digits, upper case.
    void serialLineHexDigits()
    {
        QCOMPARE(NumberToString(0x00), QByteArray("00"));
        QCOMPARE(NumberToString(0x0A), QByteArray("0A"));
        QCOMPARE(NumberToString(0xFC), QByteArray("FC"));
    }

    void connectLineIsThirteenCharacters()
    {
        // One colon, ten hexadecimal digits, carriage return and line feed.
        QCOMPARE(CreateSerialBootloaderCommand(BLDRSRL_CONNECT, 0).size(), 13);
    }

    void serialReplyCheck_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("connect") << int(BLDRSRL_CONNECT) << SerialReply(9, 0x03, 0x4000) << true;
        QTest::newRow("reset") << int(BLDRSRL_RESET) << SerialReply(9, 0x09, 0x4000) << true;
        QTest::newRow("reset of erased")
            << int(BLDRSRL_RESET_ERASED) << SerialReply(9, 0x09, 0xE000) << true;
        // Once the device is erased, a reset must be answered with E000; the 4000 that completes a
        // plain reset is refused.
        QTest::newRow("reset of erased, plain status")
            << int(BLDRSRL_RESET_ERASED) << SerialReply(9, 0x09, 0x4000) << false;
        QTest::newRow("erase") << int(BLDRSRL_ERASE) << SerialReply(9, 0x07, 0xE000) << true;
        QTest::newRow("program 4000")
            << int(BLDRSRL_PROGRAM) << SerialReply(9, 0x04, 0x4000) << true;
        QTest::newRow("program 4010")
            << int(BLDRSRL_PROGRAM) << SerialReply(9, 0x04, 0x4010) << true;
        // A shared bit is not enough here, unlike in the network rule: 4008 has bit 4000 in common
        // with both accepted statuses and is still refused.
        QTest::newRow("program 4008")
            << int(BLDRSRL_PROGRAM) << SerialReply(9, 0x04, 0x4008) << false;
        // The reply to the last piece carries command 04 like that to any other piece, so only
        // status 4008 tells that the last one was taken.
        QTest::newRow("last piece: command 04, status 4008")
            << int(BLDRSRL_PROGRAM_LAST) << SerialReply(9, 0x04, 0x4008) << true;
        QTest::newRow("last piece: not command 08")
            << int(BLDRSRL_PROGRAM_LAST) << SerialReply(9, 0x08, 0x4008) << false;
        QTest::newRow("last piece: status 4000")
            << int(BLDRSRL_PROGRAM_LAST) << SerialReply(9, 0x04, 0x4000) << false;
        QTest::newRow("other sequence")
            << int(BLDRSRL_CONNECT) << SerialReply(8, 0x03, 0x4000) << false;
        QTest::newRow("other command")
            << int(BLDRSRL_CONNECT) << SerialReply(9, 0x07, 0x4000) << false;
        QTest::newRow("only 17 characters checked")
            << int(BLDRSRL_CONNECT) << SerialReply(9, 0x03, 0x4000, "??") << true;
        QTest::newRow("lower case")
            << int(BLDRSRL_CONNECT) << SerialReply(9, 0x0A, 0x4000).toLower().replace("0a", "03")
            << false;
        QByteArray badSum = SerialReply(9, 0x03, 0x4000);
        // Index 16 is the last checksum digit. The choice between 0 and 1 makes sure that it
        // changes: 84 becomes 80 here.
        badSum[16] = badSum[16] == '0' ? '1' : '0';
        QTest::newRow("checksum") << int(BLDRSRL_CONNECT) << badSum << false;
        QByteArray head = SerialReply(9, 0x03, 0x4000);
        head[1] = '4';
        QTest::newRow("first byte not 30") << int(BLDRSRL_CONNECT) << head << false;
        // The added 0 makes up for the removed bang, so the reply keeps its 19 characters and is
        // not refused for being short.
        QTest::newRow("no bang") << int(BLDRSRL_CONNECT)
                                 << SerialReply(9, 0x03, 0x4000).mid(1) + "0" << false;
        QTest::newRow("16 characters")
            << int(BLDRSRL_CONNECT) << SerialReply(9, 0x03, 0x4000).left(16) << false;
    }
    void serialReplyCheck()
    {
        QFETCH(int, command);
        QFETCH(QByteArray, reply);
        QFETCH(bool, accepted);
        // The awaited sequence is 9 for every row, which is why the row with sequence 8 is
        // refused.
        QCOMPARE(CheckSerialBootloaderResponse(static_cast<BLDRSRL_COMMAND>(command), reply, 9),
                 accepted);
    }

    void serialReplyOfSequenceAbove255()
    {
        // 0x1FE and 0x0FE share the low byte FE, and SerialReply gives both a correct checksum.
        // Only a comparison that includes the high byte can tell them apart.
        QVERIFY(CheckSerialBootloaderResponse(BLDRSRL_PROGRAM, SerialReply(0x1FE, 0x04, 0x4010),
                                              0x1FE));
        QVERIFY(!CheckSerialBootloaderResponse(BLDRSRL_PROGRAM, SerialReply(0x0FE, 0x04, 0x4010),
                                               0x1FE));
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestBootloaderProtocol)
#include "test_bootloader_protocol.moc"

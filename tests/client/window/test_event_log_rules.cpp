// The rules of the per-controller event logs, without a window: how a log
// takes messages and keeps at most its limit, which messages the list shows
// and in which order, the type and time texts, and the log file line.
#include <QtTest>

#include <cstdlib>
#include <ctime>

#include "window/EventLog.h"

using namespace kxlib;

namespace {

// Handles that are only compared, never called through.
IKxController Handle(uintptr_t value)
{
    // The same number gives an equal handle and a different number an unequal one, so a case can
    // name controllers by value with none running.
    return IKxController(reinterpret_cast<void*>(value));
}

// The code doubles as the identity of a message: the cases pass a distinct one for each message in
// a log and later compare codes to see what was kept and in which order.
_EventMessage Message(uint32_t code, uint32_t type = EM_TYPE_INFO, const std::string& text = "text")
{
    _EventMessage m;
    m.code = code;
    m.type = type;
    // Later codes get later times, one second apart: code 5 becomes 1700000005.
    m.time = 1700000000u + code;
    m.message = text;
    m.source = "KxLibAPI";
    return m;
}

// Gives the codes in storage order, oldest first, so one comparison checks content, count and
// order together.
std::vector<uint32_t> Codes(const _CtrlEventMessages& log)
{
    std::vector<uint32_t> codes;
    for (const _EventMessage& m : log.messages)
        codes.push_back(m.code);
    return codes;
}

} // namespace

// Qt Test runs a slot ending in _data first, then calls its partner once for each row. The log
// cases build their own vector of logs, so they do not depend on each other's order; the time zone
// is the one setting they share.
class TestEventLogRules : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void typeText_data();
    void typeText();
    void timeText_data();
    void timeText();
    void fileLine_data();
    void fileLine();
    void minimumType_data();
    void minimumType();
    void messagesGoToTheirControllerOrToAll();
    void limitDropsTheOldest();
    void visibleIsNewestFirstAndFiltered();
    void clearAndRestart();
    void rowsKeepTheirMessageWhileTheLogChanges();
};

void TestEventLogRules::initTestCase()
{
    // Time texts are local; the cases are written for UTC.
    qputenv("TZ", "UTC");
    // The C library may have read TZ already; this makes it take the new value before a time is
    // converted.
    tzset();
}

// The types are bare numbers, which pins the numeric values as well as the words. A type without a
// word shows as its decimal number.
void TestEventLogRules::typeText_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("info") << 0u << "INFO";
    QTest::newRow("warning") << 1u << "WARNING";
    QTest::newRow("error") << 2u << "ERROR";
    QTest::newRow("critical") << 3u << "CRITICAL ERROR";
    QTest::newRow("first unknown") << 4u << "4";
    // Passing through a signed int would turn this into "-1".
    QTest::newRow("largest") << 4294967295u << "4294967295";
}

void TestEventLogRules::typeText()
{
    QFETCH(uint, type);
    QFETCH(QString, text);
    QCOMPARE(eventlog::TypeText(type), text);
}

void TestEventLogRules::timeText_data()
{
    // The column type must match both the u-suffixed literals and the QFETCH in timeText(); Qt
    // Test checks the types at run time and does not convert an int.
    QTest::addColumn<uint>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("epoch") << 0u << "1970.01.01_00:00:00";
    QTest::newRow("afternoon, 24-hour clock") << 1700000000u << "2023.11.14_22:13:20";
    // 1234567 s is 14 days (1209600 s) plus 24967 s, which is 6 h 56 min 7 s: month, hour and
    // second all need a leading zero.
    QTest::newRow("single digits padded") << 1234567u << "1970.01.15_06:56:07";
    // Above the signed 32-bit range; read as signed, it would fall just before 1970.
    QTest::newRow("largest 32-bit time") << 4294967295u << "2106.02.07_06:28:15";
}

void TestEventLogRules::timeText()
{
    QFETCH(uint, time);
    QFETCH(QString, text);
    QCOMPARE(eventlog::TimeText(time), text);
    // Ten characters of date, an underscore and eight of time: the same 19 to which FileLine pads
    // its first column.
    QCOMPARE(eventlog::TimeText(time).size(), 19);
}

// Columns come in the order time, type, source, message. Time is padded to 19 characters and type
// to 14, the last two are not padded, and each column, the last included, is followed by " | ".
void TestEventLogRules::fileLine_data()
{
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("line");
    QTest::newRow("info of the library")
        << QStringList{"2023.11.14_22:13:20", "INFO", "KxLibAPI", "Connected to device."}
        << "2023.11.14_22:13:20 | INFO           | KxLibAPI | Connected to device. | \n";
    QTest::newRow("type of exactly 14 characters")
        << QStringList{"2023.11.14_22:13:20", "CRITICAL ERROR", "Controller", "Overheat"}
        << "2023.11.14_22:13:20 | CRITICAL ERROR | Controller | Overheat | \n";
    // The widths are minimums: a 24-character time and a 16-character type push the rest of the
    // line to the right.
    QTest::newRow("longer texts are not cut")
        << QStringList{"2023.11.14_22:13:20_long", "A TYPE OF 16 CHR", "s", "m"}
        << "2023.11.14_22:13:20_long | A TYPE OF 16 CHR | s | m | \n";
    QTest::newRow("short time padded, empty texts")
        << QStringList{"1_", "7", "", ""} << "1_                  | 7              |  |  | \n";
}

void TestEventLogRules::fileLine()
{
    QFETCH(QStringList, columns);
    QFETCH(QString, line);
    QCOMPARE(eventlog::FileLine(columns), line);
}

// A text that matches no type name falls back to EM_TYPE_INFO, the lowest type, so an unrecognised
// choice hides nothing.
void TestEventLogRules::minimumType_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minimum");
    QTest::newRow("Info") << "Info" << int(EM_TYPE_INFO);
    QTest::newRow("Warning") << "Warning" << int(EM_TYPE_WARNING);
    QTest::newRow("Error") << "Error" << int(EM_TYPE_ERROR);
    QTest::newRow("Critical Error") << "Critical Error" << int(EM_TYPE_CRITICAL_ERROR);
    QTest::newRow("any case") << "cRiTiCaL eRrOr" << int(EM_TYPE_CRITICAL_ERROR);
    QTest::newRow("translated word") << "Fehler" << int(EM_TYPE_INFO);
    QTest::newRow("empty") << "" << int(EM_TYPE_INFO);
}

void TestEventLogRules::minimumType()
{
    QFETCH(QString, text);
    QFETCH(int, minimum);
    QCOMPARE(int(eventlog::MinimumTypeFromText(text)), minimum);
}

void TestEventLogRules::messagesGoToTheirControllerOrToAll()
{
    std::vector<_CtrlEventMessages> logs;
    // Logs stand in the order of the handles given, so logs[0] belongs to 0x10, logs[1] to 0x20
    // and logs[2] to 0x30.
    eventlog::Restart(logs, {Handle(0x10), Handle(0x20), Handle(0x30)});

    eventlog::Store(logs, Handle(0x20), Message(1), 500);
    eventlog::Store(logs, IKxController(), Message(2), 500); // names no controller: every log
    eventlog::Store(logs, Handle(0x40), Message(3), 500);    // a controller without a log: dropped
    eventlog::Store(logs, Handle(0x30), Message(4), 500);

    QCOMPARE(Codes(logs[0]), (std::vector<uint32_t>{2}));
    QCOMPARE(Codes(logs[1]), (std::vector<uint32_t>{1, 2}));
    QCOMPARE(Codes(logs[2]), (std::vector<uint32_t>{2, 4}));
    QVERIFY(eventlog::Find(logs, Handle(0x40)) == nullptr);
    // The empty handle means "every log" to Store only; a lookup with it finds nothing.
    QVERIFY(eventlog::Find(logs, IKxController()) == nullptr);
    // The result points at the element inside the vector, so it must not be used after the vector
    // is rebuilt.
    QCOMPARE(eventlog::Find(logs, Handle(0x30)), &logs[2]);

    // Before the first search there are no logs: nothing is kept.
    std::vector<_CtrlEventMessages> none;
    eventlog::Store(none, IKxController(), Message(5), 500);
    QVERIFY(none.empty());
}

void TestEventLogRules::limitDropsTheOldest()
{
    std::vector<_CtrlEventMessages> logs;
    eventlog::Restart(logs, {Handle(0x10), Handle(0x20)});
    for (uint32_t i = 1; i <= 500; ++i)
        eventlog::Store(logs, Handle(0x10), Message(i), 500);
    // Exactly at the limit nothing is dropped yet, so message 1 is still in front.
    QCOMPARE(logs[0].messages.size(), size_t(500));
    QCOMPARE(logs[0].messages.front().code, 1u);

    eventlog::Store(logs, Handle(0x10), Message(501), 500);
    QCOMPARE(logs[0].messages.size(), size_t(500));
    QCOMPARE(logs[0].messages.front().code, 2u);
    QCOMPARE(logs[0].messages.back().code, 501u);
    // A message for all goes over the limit of the full log only.
    eventlog::Store(logs, IKxController(), Message(502), 500);
    // The first log now holds 3 to 502.
    QCOMPARE(logs[0].messages.front().code, 3u);
    QCOMPARE(Codes(logs[1]), (std::vector<uint32_t>{502}));
}

void TestEventLogRules::visibleIsNewestFirstAndFiltered()
{
    std::vector<_CtrlEventMessages> logs;
    eventlog::Restart(logs, {Handle(0x10)});
    // The position is the message's code. 7 is no known type; compared as a number it ranks above
    // EM_TYPE_CRITICAL_ERROR and so passes each filter below.
    const uint32_t types[] = {EM_TYPE_INFO,           EM_TYPE_ERROR, EM_TYPE_WARNING, 7,
                              EM_TYPE_CRITICAL_ERROR, EM_TYPE_INFO};
    for (uint32_t i = 0; i < 6; ++i)
        eventlog::Store(logs, Handle(0x10), Message(i, types[i]), 500);

    const auto codes = [&](EM_TYPE minimum) {
        std::vector<uint32_t> out;
        for (const LogRowMessage& m : eventlog::Visible(logs[0], minimum))
            out.push_back(m->code);
        return out;
    };
    QCOMPARE(codes(EM_TYPE_INFO), (std::vector<uint32_t>{5, 4, 3, 2, 1, 0}));
    QCOMPARE(codes(EM_TYPE_WARNING), (std::vector<uint32_t>{4, 3, 2, 1}));
    // Code 2 is a warning and codes 0 and 5 are infos, so 4, 3 and 1 remain, newest first.
    QCOMPARE(codes(EM_TYPE_ERROR), (std::vector<uint32_t>{4, 3, 1}));
    QCOMPARE(codes(EM_TYPE_CRITICAL_ERROR), (std::vector<uint32_t>{4, 3}));
    // Filtering hides, it does not remove.
    QCOMPARE(logs[0].messages.size(), size_t(6));
}

void TestEventLogRules::clearAndRestart()
{
    std::vector<_CtrlEventMessages> logs;
    eventlog::Restart(logs, {Handle(0x10), Handle(0x20)});
    eventlog::Store(logs, IKxController(), Message(1), 500);

    // Clear reports whether it found a log. Unlike in Store, the empty handle does not stand for
    // all logs here.
    QVERIFY(!eventlog::Clear(logs, IKxController()));
    QVERIFY(!eventlog::Clear(logs, Handle(0x30)));
    // Message 1 went to both logs, and the two refused calls left both copies in place.
    QCOMPARE(logs[0].messages.size() + logs[1].messages.size(), size_t(2));
    QVERIFY(eventlog::Clear(logs, Handle(0x20)));
    QCOMPARE(Codes(logs[0]), (std::vector<uint32_t>{1}));
    QVERIFY(logs[1].messages.empty());

    // A search gives every listed controller an empty log, also one that
    // had messages, in the order of the list.
    eventlog::Restart(logs, {Handle(0x20), Handle(0x10), Handle(0x50)});
    QCOMPARE(logs.size(), size_t(3));
    QVERIFY(logs[0].controller == Handle(0x20));
    QVERIFY(logs[2].controller == Handle(0x50));
    for (const _CtrlEventMessages& log : logs)
        QVERIFY(log.messages.empty());
}

void TestEventLogRules::rowsKeepTheirMessageWhileTheLogChanges()
{
    std::vector<_CtrlEventMessages> logs;
    eventlog::Restart(logs, {Handle(0x10)});
    for (uint32_t i = 0; i < 3; ++i)
        eventlog::Store(logs, Handle(0x10), Message(i, EM_TYPE_INFO, "first " + std::to_string(i)),
                        3);
    // With a limit of 3 the log holds codes 0, 1, 2, and the rows show 2, 1, 0. A row has to keep
    // its message alive by itself: an index or a plain pointer into the log would go stale in the
    // steps that follow.
    const std::vector<LogRowMessage> rows = eventlog::Visible(logs[0], EM_TYPE_INFO);

    // The log drops every message the rows were made from, and is then
    // replaced altogether.
    for (uint32_t i = 3; i < 40; ++i)
        eventlog::Store(logs, Handle(0x10), Message(i, EM_TYPE_INFO, std::string(200, 'x')), 3);
    eventlog::Restart(logs, {Handle(0x10), Handle(0x20)});

    QCOMPARE(rows.size(), size_t(3));
    for (uint32_t i = 0; i < 3; ++i) {
        QCOMPARE(rows[i]->code, 2 - i);
        // The text is compared too, because a string is what would show damage if its storage had
        // been released and reused by the long messages stored since.
        QCOMPARE(rows[i]->message, "first " + std::to_string(2 - i));
    }
}

// Starts a core application without a GUI, so the test needs no display; a case that creates a
// widget cannot run under it.
QTEST_GUILESS_MAIN(TestEventLogRules)
#include "test_event_log_rules.moc"

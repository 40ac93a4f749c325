// The log page of the main window against the real library: per-controller
// logs shown newest first, the 500-message limit, messages without a
// controller, the minimum type, Reset, a new search, the log file byte for
// byte, and a rebuild that never runs the event loop.
#include <QtTest>

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <ctime>
#include <memory>

#include "support/ClientSimulators.h"
#include "support/ClientWindow.h"
#include "window/TTreeWidgetItem.h"
#include "window/UserPrompt.h"

using namespace kxlib;
using namespace kxtest;

namespace {

// Drives the log page through one window shared by all test functions, with two simulated
// controllers found by a search in initTestCase. Most messages are injected by emitting the
// bridge's signal, so a test chooses code, type and source itself; the connect test waits for
// those of the library. The tests then read the list back by column and compare texts. Window,
// simulators and logs outlive a test, so init clears both logs, resets the filter and leaves
// controller 1 selected before each one.
QString A(int slot)
{
    return CClientSimulators::Address(slot);
}

// Text and time both follow from the code, so a row can be traced to the call that made it: code 3
// gives "message 3" and the time 1700000003, which is 22:13:23 in UTC. Rising codes also mean
// rising times.
EventMessage Message(uint32_t code, uint32_t type = EM_TYPE_INFO,
                     const std::string& source = "KxLibAPI")
{
    EventMessage m;
    m.priority = 1;
    m.time = 1700000000u + code;
    m.type = type;
    m.code = code;
    m.message = "message " + std::to_string(code);
    m.source = source;
    return m;
}

} // namespace

class TestEventLogWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void messagesGoToTheirLogNewestFirst();
    void libraryMessagesOfAConnect();
    void limitKeepsTheNewest500();
    void typeFilterHidesAndRestores();
    void resetEmptiesOnlyTheSelectedLog();
    void savedFileMatchesTheLineFormat();
    void unwritableFileIsReported();
    void rebuildRunsNoEventsOfItsOwn();
    void searchEmptiesEveryLog();

private:
    QTreeWidget* List() const { return m_win->Child<QTreeWidget>("m_logList"); }
    // Reads from the top row down, so index 0 is the newest message. The columns are 0 time, 1
    // type, 2 source and 3 message.
    QStringList Column(int column) const
    {
        QStringList texts;
        for (int i = 0; i < List()->topLevelItemCount(); ++i)
            texts << List()->topLevelItem(i)->text(column);
        return texts;
    }
    // Emits the bridge's signal directly, without any traffic to a simulator. Slot 0 passes an
    // empty IKxController, which marks a message of no controller. The tests check the list right
    // after this call, so they rely on the signal being handled before emit returns.
    void Log(int slot, const EventMessage& message)
    {
        emit m_win->Bridge()->LogEventMessage(
            slot > 0 ? m_win->Controller(A(slot)) : IKxController(), message);
    }
    // The button acts on the log of the selected controller, so the selection has to come first.
    void ResetLog(int slot)
    {
        QVERIFY(m_win->Select(A(slot)));
        m_win->Child<QPushButton>("m_logResetButton")->click();
    }

    CClientSimulators m_sims;
    // Declared after m_sims, so on destruction the window goes before the simulators, the same
    // order as in cleanupTestCase.
    std::unique_ptr<CClientWindow> m_win;
    QTemporaryDir m_dir;
};

void TestEventLogWindow::initTestCase()
{
    // Times show in local time; the expected texts are written for UTC.
    qputenv("TZ", "UTC");
    // Makes the C library take over the new TZ; a zone it had loaded before could otherwise stay
    // in use.
    tzset();
    QVERIFY(m_dir.isValid());
    QVERIFY(m_sims.StartText(1, "PELKX"));
    QVERIFY(m_sims.StartBinary(2, "DRAV2"));
    m_win.reset(new CClientWindow);
    QVERIFY(m_win->SearchRange(A(1), A(2)));
    // init selects both rows before each test, so a search that missed one ends the run here.
    QVERIFY(m_win->Row(A(1)) && m_win->Row(A(2)));
}

void TestEventLogWindow::init()
{
    QTest::qWait(20); // library events still queued
    m_win->Child<QComboBox>("m_logPriorityBox")->setCurrentIndex(0);
    ResetLog(2);
    // Slot 1 comes last so that each test starts with controller 1 selected.
    ResetLog(1);
    QCOMPARE(List()->topLevelItemCount(), 0);
    CUserPrompt::Reset();
}

void TestEventLogWindow::cleanupTestCase()
{
    m_win.reset();
    m_sims.StopAll();
}

void TestEventLogWindow::messagesGoToTheirLogNewestFirst()
{
    QVERIFY(m_win->Select(A(1)));
    Log(1, Message(1));
    Log(1, Message(2));
    Log(2, Message(3)); // not selected: the list does not change
    Log(1, Message(4));
    QCOMPARE(Column(3), (QStringList{"message 4", "message 2", "message 1"}));
    QCOMPARE(Column(1), (QStringList{"INFO", "INFO", "INFO"}));
    QCOMPARE(Column(2), (QStringList{"KxLibAPI", "KxLibAPI", "KxLibAPI"}));
    // Row 2 is the oldest, code 1: one second after 22:13:20.
    QCOMPARE(List()->topLevelItem(2)->text(0), QString("2023.11.14_22:13:21"));

    // A message that names no controller goes into every log.
    Log(0, Message(5));
    QCOMPARE(Column(3), (QStringList{"message 5", "message 4", "message 2", "message 1"}));
    QVERIFY(m_win->Select(A(2)));
    // Message 3 was logged while controller 1 was selected and becomes visible only with this
    // selection.
    QCOMPARE(Column(3), (QStringList{"message 5", "message 3"}));

    // Every row carries the message it shows.
    for (int i = 0; i < List()->topLevelItemCount(); ++i) {
        const auto* row =
            dynamic_cast<const TTreeWidgetItem<LogRowMessage>*>(List()->topLevelItem(i));
        QVERIFY(row);
        QCOMPARE(QString::fromStdString(row->GetModel()->message), row->text(3));
    }
}

void TestEventLogWindow::libraryMessagesOfAConnect()
{
    QVERIFY(m_win->Connect(A(1)));
    QTRY_VERIFY(Column(3).contains("Connected to device."));
    // The wait above leaves the test if the text never comes, so the index is valid for the two
    // lookups below.
    const int row = Column(3).indexOf("Connected to device.");
    QCOMPARE(Column(1)[row], QString("INFO"));
    QCOMPARE(Column(2)[row], QString("KxLibAPI"));
    m_win->Child<QPushButton>("m_disconnectButton")->click();
    QTRY_VERIFY(Column(3).contains("Disconnected from device."));
    QCOMPARE(Column(3).indexOf("Disconnected from device."), 0);
}

void TestEventLogWindow::limitKeepsTheNewest500()
{
    // Filled while the other controller is selected, so that the list is
    // rebuilt small.
    QVERIFY(m_win->Select(A(2)));
    // Codes 0 to 500 are 501 messages, one more than the limit. Message 0 has to go, and row r
    // then shows message 500 - r.
    for (uint32_t i = 0; i < 501; ++i)
        Log(1, Message(i));
    QCOMPARE(List()->topLevelItemCount(), 0);
    QVERIFY(m_win->Select(A(1)));
    QCOMPARE(List()->topLevelItemCount(), 500);
    QCOMPARE(List()->topLevelItem(0)->text(3), QString("message 500"));
    QCOMPARE(List()->topLevelItem(499)->text(3), QString("message 1"));
    QVERIFY(!Column(3).contains("message 0"));
}

void TestEventLogWindow::typeFilterHidesAndRestores()
{
    QVERIFY(m_win->Select(A(1)));
    // The last type, 7, has no name: it is shown as its number and must pass even the strictest
    // filter.
    const uint32_t types[] = {EM_TYPE_INFO, EM_TYPE_WARNING, EM_TYPE_ERROR, EM_TYPE_CRITICAL_ERROR,
                              7};
    for (uint32_t i = 0; i < 5; ++i)
        Log(1, Message(i, types[i], "Controller"));
    QComboBox* minimum = m_win->Child<QComboBox>("m_logPriorityBox");
    QCOMPARE(Column(1), (QStringList{"7", "CRITICAL ERROR", "ERROR", "WARNING", "INFO"}));

    const struct
    {
        const char* item;
        QStringList shown;
    } cases[] = {
        {"Warning", {"7", "CRITICAL ERROR", "ERROR", "WARNING"}},
        {"Error", {"7", "CRITICAL ERROR", "ERROR"}},
        {"Critical Error", {"7", "CRITICAL ERROR"}},
        {"Info", {"7", "CRITICAL ERROR", "ERROR", "WARNING", "INFO"}},
    };
    // Each filter has to work on the stored log and not on the rows left by the one before: the
    // last case returns to "Info" and must bring every row back.
    for (const auto& c : cases) {
        minimum->setCurrentIndex(minimum->findText(c.item));
        QCOMPARE(Column(1), c.shown);
    }
}

void TestEventLogWindow::resetEmptiesOnlyTheSelectedLog()
{
    Log(1, Message(1));
    Log(2, Message(2));
    QVERIFY(m_win->Select(A(1)));
    QCOMPARE(Column(3), QStringList{"message 1"});
    m_win->Child<QPushButton>("m_logResetButton")->click();
    QCOMPARE(List()->topLevelItemCount(), 0);
    QVERIFY(m_win->Select(A(2)));
    QCOMPARE(Column(3), QStringList{"message 2"});
    // Selecting away and back rebuilds the list from the log, so a Reset that cleared only the
    // widget would show message 1 again.
    QVERIFY(m_win->Select(A(1)));
    QCOMPARE(List()->topLevelItemCount(), 0);
}

void TestEventLogWindow::savedFileMatchesTheLineFormat()
{
    QVERIFY(m_win->Select(A(1)));
    Log(1, Message(1));
    Log(1, Message(2, EM_TYPE_CRITICAL_ERROR, "Controller"));
    // Type 9 without a source covers a number in the type column and an empty field between two
    // separators.
    Log(1, Message(3, 9, ""));
    const QString path = m_dir.filePath("saved.log");
    {
        // A longer file of the same name is cut.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Far longer than the three lines to be saved, so any old bytes left behind would show up
        // in readAll. The end of the scope closes the file before the window writes it.
        old.write(QByteArray(4096, 'x'));
    }
    CUserPrompt::PresetFileName(path);
    m_win->Child<QPushButton>("m_logSaveButton")->click();
    QVERIFY(CUserPrompt::TakeShown().isEmpty());

    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Lines come in list order, newest first. The type is padded to 14 characters, the length of
    // "CRITICAL ERROR", so "9" gets 13 blanks and then the one before the separator.
    QCOMPARE(saved.readAll(),
             QByteArray("2023.11.14_22:13:23 | 9              |  | message 3 | \n"
                        "2023.11.14_22:13:22 | CRITICAL ERROR | Controller | message 2 | \n"
                        "2023.11.14_22:13:21 | INFO           | KxLibAPI | message 1 | \n"));

    // What the list shows is what is saved: the filtered list.
    QComboBox* minimum = m_win->Child<QComboBox>("m_logPriorityBox");
    minimum->setCurrentIndex(minimum->findText("Error"));
    CUserPrompt::PresetFileName(path);
    m_win->Child<QPushButton>("m_logSaveButton")->click();
    // Opening the file again starts the read at the beginning; the first readAll left the position
    // at the old end.
    saved.close();
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(),
             QByteArray("2023.11.14_22:13:23 | 9              |  | message 3 | \n"
                        "2023.11.14_22:13:22 | CRITICAL ERROR | Controller | message 2 | \n"));
}

void TestEventLogWindow::unwritableFileIsReported()
{
    QVERIFY(m_win->Select(A(1)));
    Log(1, Message(1));
    // A file in a folder that does not exist cannot be created whatever rights the user has, so
    // this fails for root too.
    const QString path = m_dir.filePath("no-such-folder/saved.log");
    CUserPrompt::PresetFileName(path);
    m_win->Child<QPushButton>("m_logSaveButton")->click();
    const QList<CUserPrompt::Shown> shown = CUserPrompt::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, QMessageBox::Critical);
    QCOMPARE(shown[0].title, QString("Save log..."));
    QCOMPARE(shown[0].text, QString("Could not create file!\n"));
    QVERIFY(!QFile::exists(path));

    // No file chosen: nothing happens.
    m_win->Child<QPushButton>("m_logSaveButton")->click();
    QVERIFY(CUserPrompt::TakeShown().isEmpty());
}

void TestEventLogWindow::rebuildRunsNoEventsOfItsOwn()
{
    // With the log page shown, a rebuild paints its rows; it must not handle
    // input or library events queued meanwhile.
    QVERIFY(m_win->Select(A(1)));
    m_win->Child<QTabWidget>("m_tabWidget")->setCurrentIndex(3);
    bool ran = false;
    // Stands for any event that waits during a rebuild. It can run only when something processes
    // events.
    QMetaObject::invokeMethod(
        List(), [&ran]() { ran = true; }, Qt::QueuedConnection);
    Log(1, Message(1));
    QVERIFY(!ran);
    m_win->Child<QPushButton>("m_logResetButton")->click();
    QVERIFY(!ran);
    QCOMPARE(List()->topLevelItemCount(), 0);
    // Now events are processed and the flag must change, which proves that the call was really
    // waiting during the two checks above.
    QTRY_VERIFY(ran);
    m_win->Child<QTabWidget>("m_tabWidget")->setCurrentIndex(0);
}

void TestEventLogWindow::searchEmptiesEveryLog()
{
    Log(1, Message(1));
    Log(2, Message(2));
    Log(0, Message(3));
    QVERIFY(m_win->SearchRange(A(1), A(2)));
    for (int slot : {1, 2}) {
        QVERIFY(m_win->Select(A(slot)));
        QCOMPARE(Column(3), QStringList{});
    }
    // Log looks the controller up by address at each call, so this message goes to the object
    // known after the new search.
    Log(1, Message(4));
    QVERIFY(m_win->Select(A(1)));
    QCOMPARE(Column(3), QStringList{"message 4"});
}

QTEST_MAIN(TestEventLogWindow)
#include "test_event_log_window.moc"

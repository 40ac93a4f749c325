// The log page's "Save to File" on a disk that is full: the good log file
// already there stays byte for byte as it was and a warning says the file was
// not saved; with room again the same save replaces it. The disk is a tmpfs
// of 16 KiB in this test's own mount namespace.
#include <QtTest>

#include <QPushButton>

#include <ctime>
#include <memory>

#include "support/ClientSimulators.h"
#include "support/ClientWindow.h"
#include "support/TinyDisk.h"
#include "window/UserPrompt.h"

using namespace kxlib;
using namespace kxtest;

namespace {

const char kSaved[] = "controller.log";
// Lines of the log file are some 70 bytes: this many fill two pages of the disk.
const int kMessages = 100;

} // namespace

class TestEventLogFullDiskNs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void fullDiskKeepsTheOldFileAndWarns();
    void withRoomTheSaveReplacesTheFile();

private:
    // Presses "Save to File" with kSaved on the disk; returns the messages shown.
    QList<CUserPrompt::Shown> Save();

    CClientSimulators m_sims;
    std::unique_ptr<CClientWindow> m_win;
    CTinyDisk m_disk{16384};
    const QByteArray m_good = "2023.11.14_22:13:21 | INFO           | KxLibAPI | kept | \n";
};

void TestEventLogFullDiskNs::initTestCase()
{
    // Times show in local time; the expected texts are written for UTC.
    qputenv("TZ", "UTC");
    tzset();
    QString error;
    QVERIFY2(m_disk.Mount(&error), qPrintable(error));
    QVERIFY(m_sims.StartText(1, "PELKX"));
    m_win.reset(new CClientWindow);
    const QString address = CClientSimulators::Address(1);
    QVERIFY(m_win->SearchRange(address, address));
    QVERIFY(m_win->Select(address));
    for (uint32_t i = 0; i < kMessages; ++i) {
        EventMessage m;
        m.time = 1700000000u + i;
        m.type = EM_TYPE_WARNING;
        m.message = "message number " + std::to_string(i);
        m.source = "KxLibAPI";
        emit m_win->Bridge()->LogEventMessage(m_win->Controller(address), m);
    }
    QCOMPARE(m_win->Child<QTreeWidget>("m_logList")->topLevelItemCount(), kMessages);
}

void TestEventLogFullDiskNs::init()
{
    CUserPrompt::Reset();
}

void TestEventLogFullDiskNs::cleanup()
{
    m_disk.Free(); // room again for the next case, whatever this one left
}

void TestEventLogFullDiskNs::cleanupTestCase()
{
    m_win.reset();
    m_sims.StopAll();
}

QList<CUserPrompt::Shown> TestEventLogFullDiskNs::Save()
{
    CUserPrompt::PresetFileName(m_disk.FilePath(kSaved));
    m_win->Child<QPushButton>("m_logSaveButton")->click();
    return CUserPrompt::TakeShown();
}

void TestEventLogFullDiskNs::fullDiskKeepsTheOldFileAndWarns()
{
    QVERIFY(m_disk.Put(kSaved, m_good));
    QVERIFY(m_disk.Fill());

    const QList<CUserPrompt::Shown> shown = Save();
    QCOMPARE(m_disk.Read(kSaved), m_good);
    // Nothing half-written is left beside it either.
    QCOMPARE(m_disk.Files(), (QStringList{kSaved, "filler"}));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, QMessageBox::Warning);
    QCOMPARE(shown[0].title, QStringLiteral("Save log..."));
    QCOMPARE(shown[0].text,
             QStringLiteral("Could not save the log to file\n%1").arg(m_disk.FilePath(kSaved)));
}

void TestEventLogFullDiskNs::withRoomTheSaveReplacesTheFile()
{
    QVERIFY(m_disk.Put(kSaved, m_good));
    QVERIFY(Save().isEmpty());
    const QList<QByteArray> lines = m_disk.Read(kSaved).split('\n');
    QCOMPARE(lines.size(), kMessages + 1); // the last line feed ends the file
    QCOMPARE(lines[0],
             QByteArray("2023.11.14_22:14:59 | WARNING        | KxLibAPI | message number 99 | "));
    QVERIFY(lines.back().isEmpty());
}

QTEST_MAIN(TestEventLogFullDiskNs)
#include "test_event_log_full_disk_ns.moc"

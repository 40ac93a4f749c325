// Saving a lighthead signature file on a disk that is full: the good file
// already there stays byte for byte as it was and a warning says the file was
// not saved; with room again the same save replaces it. The disk is a tmpfs
// of 16 KiB in this test's own mount namespace.
#include <QtTest>

#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include "support/TinyDisk.h"
#include "tools/signature/DidDlg.h"
#include "window/UserPrompt.h"

using namespace kxlib;

namespace {

const char kSaved[] = "head.kxlib_did";

// A signature file with `count` circuits: one circuit is far below a page of
// the disk, twelve are well above it.
QByteArray SignatureFile(int count)
{
    QString xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE kxlib_did>\n"
                  "<kxlib_did version=\"1.0\"><vendor>Tolvane</vendor><model>Head "
                  "16</model><serial_number>S-01</serial_number>";
    for (int i = 0; i < count; ++i)
        xml += QStringLiteral("<circuit><circuit_index>%1</circuit_index><description>C%1</"
                              "description><joined_channel_count>1</joined_channel_count>"
                              "<serial_count>2</serial_count><parallel_count>1</parallel_count>"
                              "<led_max_pulse_current>1.5</led_max_pulse_current></circuit>")
                   .arg(i);
    return (xml + "</kxlib_did>\n").toUtf8();
}

} // namespace

class TestDidDlgFullDiskNs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fullDiskKeepsTheOldFileAndWarns();
    void withRoomTheSaveReplacesTheFile();

private:
    // Opens the twelve-circuit file in an editor without a controller and
    // saves it as kSaved on the disk; returns the messages shown.
    QList<CUserPrompt::Shown> SaveLargeSignature();

    QTemporaryDir m_dir;
    QString m_source;
    kxtest::CTinyDisk m_disk{16384};
    QByteArray m_good;
};

void TestDidDlgFullDiskNs::initTestCase()
{
    CUserPrompt::SetScripted(true);
    QString error;
    QVERIFY2(m_disk.Mount(&error), qPrintable(error));
    QVERIFY(m_dir.isValid());
    m_source = m_dir.filePath("twelve.kxlib_did");
    QFile source(m_source);
    QVERIFY(source.open(QIODevice::WriteOnly));
    QVERIFY(source.write(SignatureFile(12)) > 0);
    m_good = SignatureFile(1);
    QVERIFY(m_good.size() < 4096);
}

void TestDidDlgFullDiskNs::init()
{
    CUserPrompt::Reset();
}

void TestDidDlgFullDiskNs::cleanup()
{
    m_disk.Free(); // room again for the next case, whatever this one left
}

QList<CUserPrompt::Shown> TestDidDlgFullDiskNs::SaveLargeSignature()
{
    CDidDlg dlg;
    dlg.SetController(IKxController());
    CUserPrompt::PresetFileName(m_source);
    dlg.findChild<QPushButton*>("m_openButton")->click();
    if (dlg.findChild<QTabWidget*>("m_circuitsTab")->count() != 12)
        qFatal("the twelve-circuit file was not opened");
    CUserPrompt::PresetFileName(m_disk.FilePath(kSaved));
    dlg.findChild<QPushButton*>("m_saveButton")->click();
    return CUserPrompt::TakeShown();
}

void TestDidDlgFullDiskNs::fullDiskKeepsTheOldFileAndWarns()
{
    QVERIFY(m_disk.Put(kSaved, m_good));
    QVERIFY(m_disk.Fill());

    const QList<CUserPrompt::Shown> shown = SaveLargeSignature();
    QCOMPARE(m_disk.Read(kSaved), m_good);
    // Nothing half-written is left beside it either.
    QCOMPARE(m_disk.Files(), (QStringList{"filler", kSaved}));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, QMessageBox::Warning);
    QCOMPARE(shown[0].title, QStringLiteral("KxLibClient"));
    QCOMPARE(shown[0].text, QStringLiteral("Could not save the lighthead signature to file\n%1")
                                .arg(m_disk.FilePath(kSaved)));
}

void TestDidDlgFullDiskNs::withRoomTheSaveReplacesTheFile()
{
    QVERIFY(m_disk.Put(kSaved, m_good));
    QVERIFY(SaveLargeSignature().isEmpty());
    const QByteArray saved = m_disk.Read(kSaved);
    QVERIFY2(saved.size() > 4096, saved.constData());
    QVERIFY2(saved.contains("<circuit_index>11</circuit_index>"), saved.constData());
    QVERIFY(saved.trimmed().endsWith("</kxlib_did>"));
}

QTEST_MAIN(TestDidDlgFullDiskNs)
#include "test_did_dlg_full_disk_ns.moc"

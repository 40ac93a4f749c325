// The lighthead signature editor against a simulated text-family controller
// with a lighthead, reached through the real library: reading the EEPROM,
// editing and writing it page by page, a page the lighthead refuses, signature
// files, and the texts that must fit their EEPROM fields.
#include <QtTest>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include "binding/KxLibInterfaces.h"
#include "signature/EepromSignature.h"
#include "support/ClientSimulators.h"
#include "support/LoopbackRange.h"
#include "support/SimulatedControllers.h"
#include "tools/SignatureImages.h"
#include "tools/signature/DidDlg.h"
#include "window/UserPrompt.h"

using namespace kxlib;
using kxtest::SimOk;
using kxtest::SimReceived;
using kxtest::SimState;

namespace {

// A signature file with values the editor's form cannot show: a joined count
// above 15, a serial count of 0, a forward voltage above 600 V and an Rf of
// 0; and the worked units: 52.9 (x10 nm) shows 52, 1.5 A shows 1500 mA.
const char kUnshownFile[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE kxlib_did>\n"
    "<kxlib_did version=\"1.0\"><vendor>File Vendor</vendor><model>File Head</model>"
    "<serial_number>F-9</serial_number><circuit><circuit_index>0</circuit_index>"
    "<description>WIDE</description><joined_channel_count>20</joined_channel_count>"
    "<serial_count>0</serial_count><parallel_count>2</parallel_count>"
    "<led_wavelength>52.9</led_wavelength><led_uf>650</led_uf><led_rf>0</led_rf>"
    "<led_max_pulse_current>1.5</led_max_pulse_current>"
    "<led_max_dc_current>0.25</led_max_dc_current></circuit></kxlib_did>\n";

// Builds a signature file with `count` circuits that can be told apart. With prefix T, circuit 1
// gets index 1, description T1 and serial count 3, so a tab that shows another circuit's data, or
// data left from an earlier file, fails the comparison.
QString CircuitsFile(int count, const QString& prefix)
{
    QString xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE kxlib_did>\n"
        "<kxlib_did "
        "version=\"1.0\"><vendor>V</vendor><model>M</model><serial_number>S</serial_number>";
    // One arg() call with all three texts fills the places in a single pass, so %2%1 becomes
    // prefix and index even if the prefix held a percent sign.
    for (int i = 0; i < count; ++i)
        xml += QStringLiteral(
                   "<circuit><circuit_index>%1</circuit_index><description>%2%1</description>"
                   "<joined_channel_count>1</joined_channel_count><serial_count>%3</serial_count>"
                   "<parallel_count>1</parallel_count></circuit>")
                   .arg(QString::number(i), prefix, QString::number(i + 2));
    return xml + "</kxlib_did>\n";
}

// One circuit whose only time is `element` with the text `value` (seconds).
QByteArray TimeFile(const QString& element, const QString& value)
{
    // %1 stands in the opening and the closing tag, so one argument names both. The time goes in
    // as text, which lets a row choose its exact spelling, such as 1.5e-05 or 0.00003.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE kxlib_did>\n"
               "<kxlib_did version=\"1.0\"><vendor>V</vendor><model>M</model>"
               "<serial_number>S</serial_number><circuit><circuit_index>0</circuit_index>"
               "<joined_channel_count>1</joined_channel_count><serial_count>1</serial_count>"
               "<parallel_count>1</parallel_count><%1>%2</%1></circuit></kxlib_did>\n")
        .arg(element, value)
        .toLatin1();
}

} // namespace

// Drives the real dialog through its widgets and checks the result at three places: the form, the
// raw page table and the simulator's own pages. Simulator, library and controller are started once
// and shared by all tests, while init() puts the lighthead's contents, the fault mode and the
// prompts back before each one. Message boxes and file choices are scripted, so a test presets the
// answer first, then clicks, and afterwards looks at what was shown.
class TestDidDlg : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void showsTheControllerAndItsSignature();
    void writesEditedFieldsPageByPageAndReadsThemBack();
    void refusedPageFailsAloneAndIsReported();
    void earlierAcknowledgementNeverCountsForAFailedPage();
    void openedFileIsWrittenWithTheBytesTheFormCannotShow();
    void fileSaveAndOpenRoundTrip();
    void withoutSignatureTheEditorStartsAnEmptyRecord_data();
    void withoutSignatureTheEditorStartsAnEmptyRecord();
    void textsAreCutOrRefusedToFitTheirFields();
    void circuitTabsFollowTheRecord();
    void timesShowAndStoreTheEepromSteps_data();
    void timesShowAndStoreTheEepromSteps();
    void openedFileTimesAreTheStoredSteps_data();
    void openedFileTimesAreTheStoredSteps();
    void saveFailuresAreReportedInvalidRecordsAreNot();

private:
    // Reads the lighthead into the controller, as the main window's
    // transactions leave it before the editor opens.
    bool ReadLighthead();
    QList<QByteArray> SimPages();
    QStringList PageRequests();
    // Presses "Write EEPROM" and answers the question with Yes; false when
    // the question was not asked. The warnings shown after it go to m_warnings.
    bool Write(CDidDlg& dlg);

    // Finds a widget by its object name. A missing one ends the whole program through qFatal, so
    // callers use the result without a null check, and renaming a widget in the form breaks the
    // tests at once.
    template <class T>
    static T* Field(QWidget& dlg, const char* name)
    {
        T* w = dlg.findChild<T*>(QLatin1String(name));
        if (!w)
            qFatal("no widget %s", name);
        return w;
    }
    // Looks only inside the page of one circuit, counted from 0. The same object names occur in
    // the page of each circuit, so a search from the dialog could return a field of the wrong one.
    template <class T>
    static T* CircuitField(QWidget& dlg, int circuit, const char* name)
    {
        QWidget* page = Field<QTabWidget>(dlg, "m_circuitsTab")->widget(circuit);
        T* w = page ? page->findChild<T*>(QLatin1String(name)) : nullptr;
        if (!w)
            qFatal("no widget %s in circuit %d", name, circuit);
        return w;
    }
    // A cell without an item reads as an empty text, so a comparison with the expected byte fails
    // instead of crashing.
    static QString Cell(QWidget& dlg, int row, int column)
    {
        QTableWidgetItem* item = Field<QTableWidget>(dlg, "m_dataTable")->item(row, column);
        return item ? item->text() : QString();
    }
    // Puts a file into the temporary folder and returns its path for the scripted file choice. The
    // QFile closes as the function returns, so the contents are on disk before the dialog opens
    // the file.
    QString WriteFile(const QString& name, const QByteArray& content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    kxtest::CSimulatorProcess m_sim;
    QString m_address;
    IKxLibAPI m_api;
    IKxController m_ctrl;
    QTemporaryDir m_dir;
    // Holds the warnings of the last write whose question was asked; a Write that returns false
    // leaves the earlier ones in place.
    QList<CUserPrompt::Shown> m_warnings;
};

// The order matters: prompts are scripted before a dialog can open, the simulator runs before the
// library looks for it, and the name is set before the controller is read.
void TestDidDlg::initTestCase()
{
    CUserPrompt::SetScripted(true);
    QVERIFY(m_dir.isValid());
    m_address = kxtest::UniqueLoopbackAddress(1);
    QVERIFY(kxclienttest::StartTextController(m_sim, m_address));
    // The first test expects this name in the dialog. It is set before FindAndRead so that the
    // read already finds it.
    QVERIFY(SimOk(m_sim, "set",
                  {{"state", QJsonObject{{"identity", QJsonObject{{"name", "Line 7"}}}}}}));

    m_api = kxclienttest::StartLibrary(2.0);
    QVERIFY(m_api);
    m_ctrl = kxclienttest::FindAndRead(m_api, 1, 1, m_address);
    QVERIFY(m_ctrl);
}

// Qt Test calls this even when initTestCase stopped half way, so the controller and the library
// are only released if they were obtained. The simulator goes last, while the disconnect can still
// reach it.
void TestDidDlg::cleanupTestCase()
{
    if (m_ctrl)
        m_ctrl->Disconnect();
    if (m_api)
        ExitKxLibAPI();
    m_sim.Stop();
}

// Runs before each test and also before each row of a data-driven one. Faults are switched off
// first, then the device image is restored and read, and the record of received lines is cleared
// at the end.
void TestDidDlg::init()
{
    CUserPrompt::Reset();
    QVERIFY(SimOk(m_sim, "fault", {{"mode", "none"}}));
    // Earlier tests overwrite the pages, and one removes the signature id. Both are set again so
    // that no test depends on the one before it.
    QVERIFY(SimOk(m_sim, "set",
                  {{"state", QJsonObject{{"signature_id", kxtest::DeviceImageId()},
                                         {"pages", kxtest::PagesAsHex(kxtest::DeviceImage())}}}}));
    // Restoring the simulator does not change what the controller object read before. Without this
    // read a dialog would open with the signature of the previous test.
    QVERIFY(ReadLighthead());
    // Comes after the read, so the requests counted later are those the dialog itself caused.
    QVERIFY(SimOk(m_sim, "clear_received"));
}

// Starts the transaction and waits for its end. The wait is skipped when the start fails, and
// false then stands for either failure.
bool TestDidDlg::ReadLighthead()
{
    return m_ctrl->BeginTransaction(TR_READ_LIGHTHEAD) && m_ctrl->WaitForTransaction();
}

// Asks the simulator for its pages and turns their hex text into bytes. This is the lighthead's
// side of a write, independent of what the dialog or the library believe they wrote.
QList<QByteArray> TestDidDlg::SimPages()
{
    QList<QByteArray> out;
    const QJsonObject state = SimState(m_sim);
    for (const QJsonValue& v : state.value("pages").toArray())
        out << QByteArray::fromHex(v.toString().toLatin1());
    return out;
}

// Keeps only the page writes among the received lines, in the order of the list, so that the
// read-back and other traffic do not disturb the counts.
QStringList TestDidDlg::PageRequests()
{
    QStringList out;
    for (const QJsonValue& v : SimReceived(m_sim)) {
        if (v.toString().startsWith(QLatin1String("UL#")))
            out << v.toString();
    }
    return out;
}

// The whole write, with its question, its warnings and the read-back, happens inside click(). The
// answer therefore has to be preset before it, and everything shown can be collected right after
// it.
bool TestDidDlg::Write(CDidDlg& dlg)
{
    CUserPrompt::PresetAnswer(QMessageBox::Yes);
    Field<QPushButton>(dlg, "m_writeButton")->click();
    QList<CUserPrompt::Shown> shown = CUserPrompt::TakeShown();
    // The question must be the first prompt and match to the letter. If it is missing or comes
    // later, the caller's QVERIFY fails.
    if (shown.isEmpty() || shown.front().icon != QMessageBox::Question
        || shown.front().text != QStringLiteral("Write new digital lighthead signature?\n"))
        return false;
    shown.removeFirst();
    m_warnings.clear();
    // Prompts with another icon are dropped here, so an empty m_warnings does not mean that
    // nothing else was shown.
    for (const CUserPrompt::Shown& s : shown) {
        if (s.icon == QMessageBox::Warning)
            m_warnings << s;
    }
    return true;
}

void TestDidDlg::showsTheControllerAndItsSignature()
{
    CDidDlg dlg;
    dlg.SetController(m_ctrl);
    QCOMPARE(Field<QLabel>(dlg, "m_ctrlConnection")->text(), m_address);
    QCOMPARE(Field<QLabel>(dlg, "m_ctrlModel")->text(), QStringLiteral("PELKX"));
    QCOMPARE(Field<QLabel>(dlg, "m_ctrlUserName")->text(), QStringLiteral("Line 7"));
    QVERIFY(Field<QPushButton>(dlg, "m_readButton")->isEnabled());
    QVERIFY(Field<QPushButton>(dlg, "m_writeButton")->isEnabled());
    // The dialog opens on the page with the form; the raw page is tab index 1, which the tests
    // select themselves.
    QCOMPARE(Field<QTabWidget>(dlg, "m_dataTab")->currentWidget()->objectName(),
             QStringLiteral("tab_2"));

    QCOMPARE(Field<QLabel>(dlg, "m_uniqueIdLabel")->text(), kxtest::DeviceImageId());
    QCOMPARE(Field<QLineEdit>(dlg, "m_vendorEdit")->text(), QStringLiteral("Tolvane"));
    QCOMPARE(Field<QLineEdit>(dlg, "m_modelEdit")->text(), QStringLiteral("Head 16"));
    QCOMPARE(Field<QLineEdit>(dlg, "m_serialEdit")->text(), QStringLiteral("S-01"));
    QTabWidget* circuits = Field<QTabWidget>(dlg, "m_circuitsTab");
    QCOMPARE(circuits->count(), 2);
    QCOMPARE(circuits->tabText(0), QStringLiteral("Circuit 1"));
    QCOMPARE(circuits->tabText(1), QStringLiteral("Circuit 2"));

    // Circuit 1 in the form's units; counts stored as 0 read as 1.
    const struct
    {
        const char* field;
        double value;
    } first[] = {{"m_maxPulsedCurrent", 1500},
                 {"m_ledMaxDCCurrent", 500},
                 {"m_ledMaxDCPower", 2000},
                 {"m_ledRCThermal", 1500},
                 {"m_ledMaxOnTime", 200},
                 {"m_ledUf", 3.1},
                 {"m_ledRf", 1.0}};
    for (const auto& f : first)
        QCOMPARE(CircuitField<QDoubleSpinBox>(dlg, 0, f.field)->value(), f.value);
    const struct
    {
        const char* field;
        int value;
    } counts[] = {{"n_serialCount", 1}, {"m_parallelCount", 1},  {"m_joinedChannelsCount", 1},
                  {"m_ledTypeId", 7},   {"m_ledWavelength", 52}, {"m_userData", 4242}};
    for (const auto& c : counts)
        QCOMPARE(CircuitField<QSpinBox>(dlg, 0, c.field)->value(), c.value);
    QCOMPARE(CircuitField<QLineEdit>(dlg, 0, "m_description")->text(), QStringLiteral("RED"));
    // 650 V is beyond the form's range.
    QCOMPARE(CircuitField<QDoubleSpinBox>(dlg, 1, "m_ledUf")->value(), 600.0);
    // GREEN_08 has exactly eight characters and so fills the description field completely. It must
    // be read by the field's length, as no zero byte ends it.
    QCOMPARE(CircuitField<QLineEdit>(dlg, 1, "m_description")->text(), QStringLiteral("GREEN_08"));
    // A picture of the logic page as shown (at least the size its layout
    // needs) for a look at the layout.
    dlg.show();
    QVERIFY(dlg.grab().save(QStringLiteral(KXTEST_BINARY_DIR) + "/did_dlg.png"));
    // Two-line labels read as written and every label of a circuit gets the
    // height its lines need, none cut off.
    QWidget* circuit = circuits->widget(0);
    QCOMPARE(circuit->findChild<QLabel*>("label_21")->text(),
             QStringLiteral("Max DC Power\n(LED only)"));
    const auto labels = circuit->findChildren<QLabel*>();
    QVERIFY(!labels.isEmpty());
    // A wrapping label needs more height the narrower it is, so its need is worked out from the
    // width it really got. The other labels are measured by their size hint.
    for (const QLabel* label : labels) {
        const int needed =
            label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        QVERIFY2(label->height() >= needed, qPrintable(label->text()));
    }

    // The raw page shows the lighthead's bytes, those the form cannot show too.
    Field<QTabWidget>(dlg, "m_dataTab")->setCurrentIndex(1);
    QTableWidget* table = Field<QTableWidget>(dlg, "m_dataTable");
    QCOMPARE(table->rowCount(), 16);
    QCOMPARE(table->columnCount(), 32);
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    const kxlib::CEepromSignature image = kxtest::DeviceImage();
    // Compares all 512 cells with the image. The cast to quint8 matters because char may be
    // signed: byte E9 would otherwise be formatted as a negative number and not as two digits.
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 32; ++column) {
            const QString expected =
                QStringLiteral("%1")
                    .arg(quint8(image.GetPageQ(row)->at(column)), 2, 16, QLatin1Char('0'))
                    .toUpper();
            QCOMPARE(Cell(dlg, row, column), expected);
        }
    }
    // Tolvane takes bytes 0 to 6 of page 1 and its end byte 7, so byte 8 is the J of the leftover
    // text, 4A in hex.
    QCOMPARE(Cell(dlg, 1, 8), QStringLiteral("4A")); // "JUNK" after the vendor's end
}

// Follows two edits, one typed and one set, through the requests on the line, the simulator's
// pages, the controller's signature and back into the form.
void TestDidDlg::writesEditedFieldsPageByPageAndReadsThemBack()
{
    CDidDlg dlg;
    dlg.SetController(m_ctrl);
    QLineEdit* vendor = Field<QLineEdit>(dlg, "m_vendorEdit");
    // The old vendor is selected so that the first key replaces it; otherwise the typed text would
    // be added to it.
    vendor->selectAll();
    QTest::keyClicks(vendor, "Acme Lights");
    CircuitField<QDoubleSpinBox>(dlg, 0, "m_maxPulsedCurrent")->setValue(1800);

    QVERIFY(Write(dlg));
    QVERIFY(m_warnings.isEmpty());

    // 16 requests, pages 0 to 15 in order, each the page with its CRC.
    const QStringList requests = PageRequests();
    // All 16 pages go out although the edits touch only two of them.
    QCOMPARE(requests.size(), 16);
    const QList<QByteArray> pages = SimPages();
    for (int i = 0; i < 16; ++i) {
        QCOMPARE(requests[i],
                 QStringLiteral("UL#%1#%2").arg(i).arg(QString::fromLatin1(pages[i].toHex())));
        // The last byte of a page is the CRC of the 31 before it, and the CRC over all 32 bytes
        // then comes out as 0. That makes this a check of the whole page.
        QCOMPARE(CEepromSignature::CalcCRC(pages[i]), quint8(0));
    }

    // The lighthead holds its old image with only the two edited fields new.
    const CEepromSignature original = kxtest::DeviceImage();
    // The expected pages are made from the old image, so a byte that changes by accident in any
    // page shows up here.
    for (int p = 0; p < 16; ++p) {
        QByteArray expected = *original.GetPageQ(p);
        // The vendor field covers 31 bytes: 11 characters and 20 zeros. The zeros also replace the
        // leftover bytes that stood behind the old, shorter name.
        if (p == 1)
            expected.replace(0, 31, QByteArray("Acme Lights") + QByteArray(20, '\0'));
        // Page 4 holds the first circuit, with the pulsed current in bytes 5 and 6, high byte
        // first. 1800 mA is 0708 in hex.
        if (p == 4)
            expected.replace(5, 2, QByteArray::fromHex("0708"));
        // Both edits change the CRC of their page, so byte 31 is computed anew from the bytes
        // before it.
        expected[31] = char(CEepromSignature::CalcCRC(expected.left(31)));
        QCOMPARE(pages[p].toHex(), expected.toHex());
    }

    // Read back: the controller's signature and the form show what was written.
    const IKxSignature signature = m_ctrl->GetSignature(0);
    QVERIFY(signature);
    for (int p = 0; p < 16; ++p) {
        const std::vector<unsigned char> page = signature->GetPage(p);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(page.data()), int(page.size())).toHex(),
                 pages[p].toHex());
    }
    QCOMPARE(vendor->text(), QStringLiteral("Acme Lights"));
    QCOMPARE(CircuitField<QDoubleSpinBox>(dlg, 0, "m_maxPulsedCurrent")->value(), 1800.0);
    // The dialog has to be usable again once the write and the read-back are over.
    QVERIFY(dlg.isEnabled());
}

void TestDidDlg::refusedPageFailsAloneAndIsReported()
{
    // Page 3 holds the serial number, so of the two edits below one is refused and the other, in
    // page 1, gets through.
    QVERIFY(SimOk(m_sim, "fault", {{"mode", "refuse_page"}, {"pages", QJsonArray{3}}}));
    CDidDlg dlg;
    dlg.SetController(m_ctrl);
    Field<QLineEdit>(dlg, "m_vendorEdit")->setText(QStringLiteral("Acme"));
    Field<QLineEdit>(dlg, "m_serialEdit")->setText(QStringLiteral("S-02"));

    QVERIFY(Write(dlg));
    const QStringList requests = PageRequests();
    QCOMPARE(requests.size(), 16);
    // Pages 4 to 15 must follow the refused page 3 as usual: a refusal neither ends the write nor
    // causes a second attempt.
    for (int i = 0; i < 16; ++i)
        QVERIFY2(requests[i].startsWith(QStringLiteral("UL#%1#").arg(i)), qPrintable(requests[i]));
    const QList<QByteArray> pages = SimPages();
    QVERIFY(pages[1].startsWith("Acme\0"));
    QVERIFY(pages[3].startsWith("S-01\0")); // refused: the lighthead keeps it

    const QList<CUserPrompt::Shown> warnings = m_warnings;
    // One warning covers the whole write, however many requests it took.
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings[0].title, QStringLiteral("KxLibClient"));
    // The line break right behind the 3 belongs to the check: a list such as 3, 4 would not match.
    QVERIFY2(warnings[0].text.contains(QStringLiteral("Pages not written: 3\n")),
             qPrintable(warnings[0].text));
    // The read-back shows what the lighthead holds.
    QCOMPARE(Field<QLineEdit>(dlg, "m_serialEdit")->text(), QStringLiteral("S-01"));
    QCOMPARE(Field<QLineEdit>(dlg, "m_vendorEdit")->text(), QStringLiteral("Acme"));
}

// Page 0 is accepted and page 1 refused directly after it, so the test fails if the answer to page
// 0 is taken for the answer to page 1.
void TestDidDlg::earlierAcknowledgementNeverCountsForAFailedPage()
{
    // A device log record goes out before page 0's acknowledgement, so that
    // answer is longer than page 1's refusal: a buffer reused without
    // clearing would still hold page 0's "UL#0" behind the refusal.
    QVERIFY(SimOk(m_sim, "log", {{"type", 0}, {"code", 1}}));
    QVERIFY(SimOk(m_sim, "fault", {{"mode", "refuse_page"}, {"pages", QJsonArray{1}}}));
    CDidDlg dlg;
    dlg.SetController(m_ctrl);
    QVERIFY(Write(dlg));
    QCOMPARE(PageRequests().size(), 16);
    const QList<CUserPrompt::Shown> warnings = m_warnings;
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].text.contains(QStringLiteral("Pages not written: 1\n")),
             qPrintable(warnings[0].text));
}

// Opens a file with values outside the form's ranges, edits an unrelated field and writes. The
// stored bytes must be those of the file, not the limited values on the screen.
void TestDidDlg::openedFileIsWrittenWithTheBytesTheFormCannotShow()
{
    CDidDlg dlg;
    dlg.SetController(m_ctrl);
    CUserPrompt::PresetFileName(WriteFile("unshown.kxlib_did", kUnshownFile));
    Field<QPushButton>(dlg, "m_openButton")->click();

    QCOMPARE(Field<QLineEdit>(dlg, "m_vendorEdit")->text(), QStringLiteral("File Vendor"));
    QCOMPARE(Field<QTabWidget>(dlg, "m_circuitsTab")->count(), 1);
    QCOMPARE(CircuitField<QSpinBox>(dlg, 0, "m_ledWavelength")->value(), 52);
    QCOMPARE(CircuitField<QDoubleSpinBox>(dlg, 0, "m_maxPulsedCurrent")->value(), 1500.0);
    QCOMPARE(CircuitField<QDoubleSpinBox>(dlg, 0, "m_ledMaxDCCurrent")->value(), 250.0);
    // The file says 20 and the field stops at 15. The page check further down expects 20 again, so
    // a field nobody edited must not overwrite the record.
    QCOMPARE(CircuitField<QSpinBox>(dlg, 0, "m_joinedChannelsCount")->value(), 15);
    QCOMPARE(CircuitField<QDoubleSpinBox>(dlg, 0, "m_ledUf")->value(), 600.0);
    // One edit, so the write is not a plain copy either.
    Field<QLineEdit>(dlg, "m_modelEdit")->setText(QStringLiteral("Edited"));

    QVERIFY(Write(dlg));
    QVERIFY(m_warnings.isEmpty());
    const QList<QByteArray> pages = SimPages();
    // The length is given because the text contains zero bytes; without it the comparison would
    // end after LDID. Byte 6 is 1 here with one circuit, and 00 in the empty record.
    QVERIFY(pages[0].startsWith(QByteArray("LDID\0\0\x01", 7)));
    QVERIFY(pages[1].startsWith("File Vendor\0"));
    QVERIFY(pages[2].startsWith("Edited\0"));
    QVERIFY(pages[3].startsWith("F-9\0"));
    const QByteArray circuit = pages[4];
    QCOMPARE(quint8(circuit[0]), quint8(20)); // joined count as opened
    QCOMPARE(quint8(circuit[1]), quint8(0));  // serial count as opened
    QCOMPARE(quint8(circuit[2]), quint8(2));
    QCOMPARE(circuit.mid(3, 2).toHex(), QByteArray("00fa"));  // 250 mA
    QCOMPARE(circuit.mid(5, 2).toHex(), QByteArray("05dc"));  // 1500 mA
    // The forward voltage is stored in hundredths of a volt: fde8 is 65000, which is 650.00 V and
    // not the 600 V on the form.
    QCOMPARE(circuit.mid(14, 2).toHex(), QByteArray("fde8")); // 650.00 V
    QCOMPARE(circuit.mid(16, 2).toHex(), QByteArray("0000")); // Rf as opened
    // The file's 52.9 is cut to 52 and not rounded to 53, in the form as well as in the page.
    QCOMPARE(quint8(circuit[20]), quint8(52));
    QVERIFY(circuit.mid(23, 8).startsWith("WIDE\0"));
    // The lighthead had two circuits and the file has one, so what was stored behind page 4 must
    // be cleared. An all-zero page also has a CRC of 0, hence 32 zero bytes.
    for (int p = 5; p < 16; ++p)
        QCOMPARE(pages[p], QByteArray(32, '\0'));
}

// Saves the lighthead's signature, opens it in a second dialog, saves it again and compares the
// two files byte for byte. A value lost or reformatted on the way makes them differ.
void TestDidDlg::fileSaveAndOpenRoundTrip()
{
    const QString first = m_dir.filePath("first.kxlib_did");
    const QString second = m_dir.filePath("second.kxlib_did");
    {
        // The first dialog is gone before the second one is made, so nothing can pass between them
        // except the file.
        CDidDlg dlg;
        dlg.SetController(m_ctrl);
        CUserPrompt::PresetFileName(first);
        Field<QPushButton>(dlg, "m_saveButton")->click();
    }
    QFile saved(first);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray firstText = saved.readAll();
    QVERIFY2(firstText.contains("<vendor>Tolvane</vendor>"), firstText.constData());
    QVERIFY(firstText.contains("<description>GREEN_08</description>"));

    CDidDlg dlg;
    // No controller is given, so the vendor and the circuits shown below can only come from the
    // opened file. It also shows that opening and saving work without a connection.
    dlg.SetController(IKxController());
    CUserPrompt::PresetFileName(first);
    Field<QPushButton>(dlg, "m_openButton")->click();
    QCOMPARE(Field<QLineEdit>(dlg, "m_vendorEdit")->text(), QStringLiteral("Tolvane"));
    QCOMPARE(Field<QTabWidget>(dlg, "m_circuitsTab")->count(), 2);
    QCOMPARE(CircuitField<QDoubleSpinBox>(dlg, 0, "m_maxPulsedCurrent")->value(), 1500.0);
    CUserPrompt::PresetFileName(second);
    Field<QPushButton>(dlg, "m_saveButton")->click();
    QFile again(second);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), firstText);

    // A file the reader refuses changes nothing.
    CUserPrompt::PresetFileName(
        WriteFile("other.kxlib_did", "<kxlib_did version=\"2.0\"><vendor>X</vendor></kxlib_did>"));
    // The version 2.0 file holds a vendor X. It must not reach the form, and the refusal is
    // silent: no prompt is shown.
    Field<QPushButton>(dlg, "m_openButton")->click();
    QCOMPARE(Field<QLineEdit>(dlg, "m_vendorEdit")->text(), QStringLiteral("Tolvane"));
    QVERIFY(CUserPrompt::TakeShown().isEmpty());
}

void TestDidDlg::withoutSignatureTheEditorStartsAnEmptyRecord_data()
{
    QTest::addColumn<bool>("withController");
    QTest::newRow("no controller selected") << false;
    QTest::newRow("controller without lighthead") << true;
}

// Both rows must end in the same state: a controller that has no signature is treated like no
// controller at all.
void TestDidDlg::withoutSignatureTheEditorStartsAnEmptyRecord()
{
    QFETCH(bool, withController);
    if (withController) {
        // A JSON null as signature id makes the simulator answer as a controller without a
        // lighthead.
        QVERIFY(SimOk(m_sim, "set", {{"state", QJsonObject{{"signature_id", QJsonValue()}}}}));
        // The read still succeeds without a lighthead. It is needed so that the controller object
        // drops the signature it got in init().
        QVERIFY(ReadLighthead());
        QCOMPARE(m_ctrl->GetSignatureCount(), 0);
    }
    CDidDlg dlg;
    dlg.SetController(withController ? m_ctrl : IKxController());
    // With a controller the connection itself is still there. The label depends on the signature,
    // so it says Not Connected in that row too.
    QCOMPARE(Field<QLabel>(dlg, "m_ctrlConnection")->text(), QStringLiteral("Not Connected"));
    QVERIFY(Field<QLabel>(dlg, "m_ctrlModel")->text().isEmpty());
    QVERIFY(Field<QLabel>(dlg, "m_ctrlUserName")->text().isEmpty());
    QVERIFY(!Field<QPushButton>(dlg, "m_readButton")->isEnabled());
    QVERIFY(!Field<QPushButton>(dlg, "m_writeButton")->isEnabled());
    QVERIFY(Field<QLineEdit>(dlg, "m_vendorEdit")->text().isEmpty());
    QCOMPARE(Field<QTabWidget>(dlg, "m_circuitsTab")->count(), 0);

    // The raw page shows the empty record as the form exports it.
    Field<QTabWidget>(dlg, "m_dataTab")->setCurrentIndex(1);
    QCOMPARE(Field<QTableWidget>(dlg, "m_dataTable")->rowCount(), 16);
    // Rebuilds the 31 bytes in front of the CRC: the four letters LDID and zeros. Their CRC is
    // what the last cell of the row has to show.
    QByteArray header(31, '\0');
    header.replace(0, 4, "LDID");
    const QStringList expected = {"4C", "44", "49", "44", "00", "00", "00"};
    for (int column = 0; column < expected.size(); ++column)
        QCOMPARE(Cell(dlg, 0, column), expected[column]);
    QCOMPARE(Cell(dlg, 0, 31), QStringLiteral("%1")
                                   .arg(CEepromSignature::CalcCRC(header), 2, 16, QLatin1Char('0'))
                                   .toUpper());
    // The last page is all zeros, and the CRC of zeros is 0, so its cell shows 00.
    QCOMPARE(Cell(dlg, 15, 31), QStringLiteral("00"));
}

void TestDidDlg::textsAreCutOrRefusedToFitTheirFields()
{
    CDidDlg dlg;
    dlg.show();
    dlg.SetController(m_ctrl);
    QLineEdit* vendor = Field<QLineEdit>(dlg, "m_vendorEdit");
    vendor->clear();
    QTest::keyClicks(vendor, QStringLiteral("A").repeated(40));
    // Of 40 typed characters 31 remain: a page has 32 bytes and the last one is the CRC.
    QCOMPARE(vendor->text(), QStringLiteral("A").repeated(31));
    QLineEdit* model = Field<QLineEdit>(dlg, "m_modelEdit");
    model->clear();
    // Typed key by key, as a keyboard delivers characters beyond ASCII.
    for (const QChar ch : QStringLiteral("Lamp \u20AC \u00E9"))
        QTest::sendKeyEvent(QTest::Click, model, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    // Two blanks stay side by side because only the euro sign between them was refused. The last
    // letter is beyond ASCII but has the 8-bit code E9, so it is accepted.
    QCOMPARE(model->text(), QStringLiteral("Lamp  \u00E9")); // no 8-bit form: refused
    QLineEdit* description = CircuitField<QLineEdit>(dlg, 0, "m_description");
    description->clear();
    QTest::keyClicks(description, "ABCDEFGHIJ");
    // The description shares its page with the circuit's other values and has only eight bytes, so
    // the last two letters are cut.
    QCOMPARE(description->text(), QStringLiteral("ABCDEFGH"));

    // Written from the raw page, whose last cell of page 1 is wrong: every
    // page still goes out with its computed CRC (the lighthead takes no other).
    Field<QTabWidget>(dlg, "m_dataTab")->setCurrentIndex(1);
    Field<QTableWidget>(dlg, "m_dataTable")->item(1, 31)->setText("00");
    QVERIFY(Write(dlg));
    QVERIFY(m_warnings.isEmpty());
    const QList<QByteArray> pages = SimPages();
    // The name fills all 31 bytes, with no zero at its end; the CRC follows directly.
    QCOMPARE(pages[1].left(31), QByteArray(31, 'A'));
    // The length of 8 takes the closing zero into the comparison: six characters, E9 and the zero.
    QCOMPARE(pages[2].left(8), QByteArray("Lamp  \xE9\0", 8));
    QCOMPARE(pages[4].mid(23, 8), QByteArray("ABCDEFGH"));
    for (const QByteArray& page : pages)
        QCOMPARE(CEepromSignature::CalcCRC(page), quint8(0));
}

// Opens a long file, then a shorter one, then adds and removes circuits. The tabs must follow in
// both directions without keeping data from an earlier record.
void TestDidDlg::circuitTabsFollowTheRecord()
{
    CDidDlg dlg;
    dlg.SetController(IKxController());
    CUserPrompt::PresetFileName(WriteFile("five.kxlib_did", CircuitsFile(5, "F").toLatin1()));
    Field<QPushButton>(dlg, "m_openButton")->click();
    QTabWidget* circuits = Field<QTabWidget>(dlg, "m_circuitsTab");
    QCOMPARE(circuits->count(), 5);
    CUserPrompt::PresetFileName(WriteFile("three.kxlib_did", CircuitsFile(3, "T").toLatin1()));
    Field<QPushButton>(dlg, "m_openButton")->click();
    // Two tabs have to go. The T descriptions below show that the remaining three were filled anew
    // and do not still hold the F texts of the first file.
    QCOMPARE(circuits->count(), 3);
    for (int i = 0; i < 3; ++i) {
        // Titles count from 1 while the file's indexes count from 0, so the circuit with
        // description T0 sits under Circuit 1.
        QCOMPARE(circuits->tabText(i), QStringLiteral("Circuit %1").arg(i + 1));
        QCOMPARE(CircuitField<QLineEdit>(dlg, i, "m_description")->text(),
                 QStringLiteral("T%1").arg(i));
        QCOMPARE(CircuitField<QSpinBox>(dlg, i, "n_serialCount")->value(), i + 2);
    }

    Field<QPushButton>(dlg, "m_addButton")->click();
    QCOMPARE(circuits->count(), 4);
    QCOMPARE(circuits->tabText(3), QStringLiteral("Circuit 4"));
    // An added circuit starts with a serial count of 1 and not 0, while its current starts at 0.
    QCOMPARE(CircuitField<QSpinBox>(dlg, 3, "n_serialCount")->value(), 1);
    QCOMPARE(CircuitField<QDoubleSpinBox>(dlg, 3, "m_maxPulsedCurrent")->value(), 0.0);
    Field<QPushButton>(dlg, "m_removeButton")->click();
    Field<QPushButton>(dlg, "m_removeButton")->click();
    QCOMPARE(circuits->count(), 2);
}

// The two times round differently. The maximum on time goes down to the step below, so the stored
// limit is not longer than the typed one; the thermal time goes to the nearest step.
void TestDidDlg::timesShowAndStoreTheEepromSteps_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("offset"); // of the stored 16-bit count of 10 us steps
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pressEnter"); // else the edit ends with a page switch
    QTest::addColumn<int>("shown");
    QTest::newRow("max on time 15 us: the step below")
        << "m_ledMaxOnTime" << 11 << "15" << true << 10;
    QTest::newRow("max on time 19 us: never above") << "m_ledMaxOnTime" << 11 << "19" << true << 10;
    // 655349 us is 65534.9 steps and is cut to 65534, so 655340 is shown.
    QTest::newRow("max on time at the top") << "m_ledMaxOnTime" << 11 << "655349" << true << 655340;
    QTest::newRow("max on time still typed") << "m_ledMaxOnTime" << 11 << "25" << false << 20;
    QTest::newRow("rc thermal 15 us: the nearest step")
        << "m_ledRCThermal" << 9 << "15" << true << 20;
    QTest::newRow("rc thermal 1234 us") << "m_ledRCThermal" << 9 << "1234" << true << 1230;
    // The same input is rounded up here, to 65535 steps, the largest count that 16 bits can hold.
    QTest::newRow("rc thermal at the top") << "m_ledRCThermal" << 9 << "655349" << true << 655350;
    // 25 us is 2.5 steps and goes up to 3, where the maximum on time in its matching row goes down
    // to 2.
    QTest::newRow("rc thermal still typed") << "m_ledRCThermal" << 9 << "25" << false << 30;
}

// Types a time into the first circuit and follows it to the raw page, the lighthead and back. The
// field has to show the stored step, so that a write and read-back do not change it.
void TestDidDlg::timesShowAndStoreTheEepromSteps()
{
    QFETCH(QString, field);
    QFETCH(int, offset);
    QFETCH(QString, typed);
    QFETCH(bool, pressEnter);
    QFETCH(int, shown);
    CDidDlg dlg;
    dlg.show();
    dlg.SetController(m_ctrl);
    QDoubleSpinBox* box = CircuitField<QDoubleSpinBox>(dlg, 0, qPrintable(field));
    QCOMPARE(box->singleStep(), 10.0);
    box->selectAll();
    QTest::keyClicks(box, typed);
    // Enter ends the edit, so the rounded value must be there at once. In the other rows the text
    // is still being edited when the page is switched, and that switch has to take it over.
    if (pressEnter) {
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(box->value(), double(shown));
    }

    // The raw page holds the steps the field shows.
    Field<QTabWidget>(dlg, "m_dataTab")->setCurrentIndex(1);
    QCOMPARE(box->value(), double(shown));
    // The count as the table shows it: 1230 us is 123 steps, which gives 007B, with the high byte
    // in the first cell.
    const QString steps = QStringLiteral("%1").arg(shown / 10, 4, 16, QLatin1Char('0')).toUpper();
    QCOMPARE(Cell(dlg, 4, offset) + Cell(dlg, 4, offset + 1), steps);

    // Through the lighthead's EEPROM and back: the form shows what it showed.
    QVERIFY(Write(dlg));
    QVERIFY(m_warnings.isEmpty());
    QCOMPARE(SimPages()[4].mid(offset, 2).toHex().toUpper(), steps.toLatin1());
    QCOMPARE(box->value(), double(shown));
}

// The same rounding as for typed times, now for seconds read from a file. Decimal fractions such
// as 7e-05 have no exact binary form, so the quotient can land just beside a whole step.
void TestDidDlg::openedFileTimesAreTheStoredSteps_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("offset");     // of the stored 16-bit count of 10 us steps
    QTest::addColumn<QString>("inFile"); // seconds, as the file holds them
    QTest::addColumn<int>("shown");      // us
    const QString onTime = QStringLiteral("led_max_on_time");
    const QString thermal = QStringLiteral("led_rc_thermal");
    QTest::newRow("max on time 15 us: the step below")
        << onTime << "m_ledMaxOnTime" << 11 << "1.5e-05" << 10;
    QTest::newRow("max on time 10 us: a step stays")
        << onTime << "m_ledMaxOnTime" << 11 << "1e-05" << 10;
    QTest::newRow("max on time 19.99 us: never above")
        << onTime << "m_ledMaxOnTime" << 11 << "1.999e-05" << 10;
    // 0.999999 of a step is still less than one and gives 0. The allowance for inexact quotients
    // in the rows below must be too small to lift this value.
    QTest::newRow("max on time 9.99999 us: no step")
        << onTime << "m_ledMaxOnTime" << 11 << "9.99999e-06" << 0;
    QTest::newRow("max on time 30 us") << onTime << "m_ledMaxOnTime" << 11 << "0.00003" << 30;
    // Quotients of the file's value and the step that fall a hair short of
    // the whole step they are.
    QTest::newRow("max on time 70 us") << onTime << "m_ledMaxOnTime" << 11 << "7e-05" << 70;
    QTest::newRow("max on time 290 us") << onTime << "m_ledMaxOnTime" << 11 << "0.00029" << 290;
    // 0.65535 s is 65535 steps, the largest count of the field, and must survive the rounding
    // down.
    QTest::newRow("max on time at the top")
        << onTime << "m_ledMaxOnTime" << 11 << "0.65535" << 655350;
    QTest::newRow("max on time just below the top")
        << onTime << "m_ledMaxOnTime" << 11 << "0.655349" << 655340;
    // A negative count forced into 16 bits would wrap round to 65535, the longest time of all. The
    // expected result is 0.
    QTest::newRow("max on time negative: no step, not the top")
        << onTime << "m_ledMaxOnTime" << 11 << "-1e-05" << 0;
    QTest::newRow("rc thermal 15 us: the nearest step")
        << thermal << "m_ledRCThermal" << 9 << "1.5e-05" << 20;
    // 1.499 steps lie just under the half and go down to 1, where the row above goes up to 2.
    QTest::newRow("rc thermal 14.99 us") << thermal << "m_ledRCThermal" << 9 << "1.499e-05" << 10;
}

// Follows one time from the file through the form, the raw page, a saved file and the lighthead.
// The rounding happens on opening, so all later places must agree on the same step.
void TestDidDlg::openedFileTimesAreTheStoredSteps()
{
    QFETCH(QString, element);
    QFETCH(QString, field);
    QFETCH(int, offset);
    QFETCH(QString, inFile);
    QFETCH(int, shown);
    CDidDlg dlg;
    dlg.SetController(m_ctrl);
    CUserPrompt::PresetFileName(WriteFile("time.kxlib_did", TimeFile(element, inFile)));
    Field<QPushButton>(dlg, "m_openButton")->click();
    QDoubleSpinBox* box = CircuitField<QDoubleSpinBox>(dlg, 0, qPrintable(field));
    QCOMPARE(box->value(), double(shown));

    // The raw page holds the steps the field shows.
    Field<QTabWidget>(dlg, "m_dataTab")->setCurrentIndex(1);
    const QString steps = QStringLiteral("%1").arg(shown / 10, 4, 16, QLatin1Char('0')).toUpper();
    QCOMPARE(Cell(dlg, 4, offset) + Cell(dlg, 4, offset + 1), steps);

    // Saved again, the file holds the stored value.
    const QString saved = m_dir.filePath("time-saved.kxlib_did");
    CUserPrompt::PresetFileName(saved);
    Field<QPushButton>(dlg, "m_saveButton")->click();
    QVERIFY(CUserPrompt::TakeShown().isEmpty());
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Formats the shown time in seconds, as the file holds it: 10 us gives 1e-05 and 290 us gives
    // 0.00029. For the 15 us rows this differs from the text that was opened.
    const QString stored = QString::number(shown / 1e6, 'g', 6);
    QVERIFY2(text.contains(QStringLiteral("<%1>%2</%1>").arg(element, stored).toLatin1()),
             text.constData());

    // Written to the lighthead, whose pages then hold the same steps.
    QVERIFY(Write(dlg));
    QVERIFY(m_warnings.isEmpty());
    QCOMPARE(SimPages()[4].mid(offset, 2).toHex().toUpper(), steps.toLatin1());
    QCOMPARE(box->value(), double(shown));
}

// Tells two failures apart: a file that can not be created is reported with its path, while a
// record that is no signature is dropped without a word.
void TestDidDlg::saveFailuresAreReportedInvalidRecordsAreNot()
{
    CDidDlg dlg;
    dlg.SetController(m_ctrl);
    // The folder does not exist, so creating the file has to fail, whatever rights the test runs
    // with.
    const QString missing = m_dir.filePath("no-such-folder/head.kxlib_did");
    CUserPrompt::PresetFileName(missing);
    Field<QPushButton>(dlg, "m_saveButton")->click();
    QList<CUserPrompt::Shown> shown = CUserPrompt::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, QMessageBox::Warning);
    QCOMPARE(shown[0].title, QStringLiteral("KxLibClient"));
    QCOMPARE(shown[0].text,
             QStringLiteral("Could not save the lighthead signature to file\n%1").arg(missing));
    QVERIFY(!QFile::exists(missing));

    // Pages without the record header are no signature: no file, no message.
    Field<QTabWidget>(dlg, "m_dataTab")->setCurrentIndex(1);
    // Overwrites the L of LDID in the table. The raw page has to be the current one, so that
    // saving takes its bytes from the cells and not from the form.
    Field<QTableWidget>(dlg, "m_dataTable")->item(0, 0)->setText("00");
    const QString invalid = m_dir.filePath("invalid.kxlib_did");
    CUserPrompt::PresetFileName(invalid);
    Field<QPushButton>(dlg, "m_saveButton")->click();
    QVERIFY(CUserPrompt::TakeShown().isEmpty());
    // The missing file is the only sign of the refusal, since no prompt is shown.
    QVERIFY(!QFile::exists(invalid));
}

// These tests create real widgets and take a picture of one, so they need the full application
// object with a display platform.
QTEST_MAIN(TestDidDlg)
#include "test_did_dlg.moc"

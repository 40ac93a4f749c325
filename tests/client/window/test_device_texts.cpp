// Texts that a controller, its lighthead's EEPROM or the library's log
// supplied are shown as they are, never as markup: the status labels, the
// lighthead labels and the "File:... not found!" text built from lighthead
// names, the channel names from the EEPROM's circuit descriptions, the
// controller list, the event log, the signature editor's labels and every
// message box. Each text names a FIFO in an <img>: a widget that took it for
// rich text would open the FIFO on the GUI thread and hang there (the watcher
// releases it and counts the open) and would show a picture instead of the
// text.
#include <QtTest>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <memory>

#include "support/ClientSimulators.h"
#include "support/ClientWindow.h"
#include "support/FifoWatch.h"
#include "support/ModalDialog.h"
#include "support/SimulatedControllers.h"
#include "tools/signature/DidDlg.h"
#include "window/UserPrompt.h"

using namespace kxlib;
using namespace kxtest;

namespace {

// "f" is the FIFO in the test's current folder: a relative name fits even
// the shortest device field.
const QString kImg = QStringLiteral("<img src=f>");
const QString kSignatureId = QStringLiteral("2301020304050607");

enum Tab
{
    kParametersTab = 0,
    kLightheadsTab = 1,
    kLogTab = 3,
    kStatusTab = 4
};

// A circuit page whose 8-character description is markup.
QByteArray CircuitNamed(const QByteArray& description)
{
    QByteArray page = TwoChannelCircuitPage();
    page.replace(23, description.size(), description);
    return page;
}

} // namespace

class TestDeviceTexts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void controllerTextsInTheMainWindow();
    void lightheadTexts_data();
    void lightheadTexts();
    void signatureEditorLabels();
    void messageBoxes_data();
    void messageBoxes();

private:
    // The label exists, shows `text` and takes it as plain text.
    static bool ShowsLiterally(const QLabel* label, const QString& text);
    QLabel* Label(const char* name) const { return m_win->Child<QLabel>(name); }
    // Shows the page and paints the window, as a user looking at it would.
    void Look(Tab tab);
    // Reads the controller again, with new lighthead pages.
    void ReadWithLighthead(const QByteArray& vendor, const QByteArray& model,
                           const QByteArray& circuit = TwoChannelCircuitPage());

    QTemporaryDir m_dir;
    QString m_oldCurrent;
    std::unique_ptr<CFifoWatch> m_fifo;
    CClientSimulators m_sims;
    CSimulatorProcess* m_sim = nullptr;
    std::unique_ptr<CClientWindow> m_win;
    int m_signatureCount = 0;
    int m_opensBefore = 0;
};

void TestDeviceTexts::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_oldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    m_fifo.reset(new CFifoWatch(m_dir.filePath("f")));
    QVERIFY(m_fifo->IsValid());
    // Page folders that exist but hold no page: every lighthead page is
    // reported as not found.
    QVERIFY(QDir(m_dir.path()).mkpath("defs/lights"));
    QVERIFY(QDir(m_dir.path()).mkpath("defs/controllers"));
    qputenv("KXLIB_PATH", m_dir.path().toLocal8Bit());

    m_sim = m_sims.StartText(1, "PELKX");
    QVERIFY(m_sim);
    QVERIFY(SimSet(*m_sim, {{"identity", QJsonObject{{"name", kImg}, {"fw", kImg}}},
                            {"signature_id", kSignatureId},
                            {"pages", LightheadPages("Vendor A", "Head 1")}}));
    m_win.reset(new CClientWindow);
    const QString address = CClientSimulators::Address(1);
    QVERIFY(m_win->SearchRange(address, address));
    QVERIFY(m_win->Connect(address));
}

void TestDeviceTexts::cleanupTestCase()
{
    m_win.reset();
    m_sims.StopAll();
    m_fifo.reset();
    QDir::setCurrent(m_oldCurrent);
}

void TestDeviceTexts::init()
{
    m_opensBefore = m_fifo->ReaderOpens();
}

void TestDeviceTexts::cleanup()
{
    // Whatever a case showed, nothing read the file its texts name.
    QCOMPARE(m_fifo->ReaderOpens() - m_opensBefore, 0);
}

bool TestDeviceTexts::ShowsLiterally(const QLabel* label, const QString& text)
{
    return label && label->text() == text && label->textFormat() == Qt::PlainText;
}

void TestDeviceTexts::Look(Tab tab)
{
    m_win->Child<QTabWidget>("m_tabWidget")->setCurrentIndex(tab);
    QVERIFY(!m_win->Window().grab().isNull());
    QTest::qWait(50); // time for the watcher to see a reader
}

void TestDeviceTexts::ReadWithLighthead(const QByteArray& vendor, const QByteArray& model,
                                        const QByteArray& circuit)
{
    // A new signature id makes the library read the pages again.
    const QString id = kSignatureId.left(14)
                       + QStringLiteral("%1").arg(++m_signatureCount, 2, 10, QLatin1Char('0'));
    QVERIFY(
        SimSet(*m_sim, {{"signature_id", id}, {"pages", LightheadPages(vendor, model, circuit)}}));
    QPushButton* read = m_win->Child<QPushButton>("m_readButton");
    QVERIFY(read->isEnabled());
    read->click();
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY(!m_win->LastOpFailed());
}

void TestDeviceTexts::controllerTextsInTheMainWindow()
{
    ReadWithLighthead("Vendor A", "Head 1", CircuitNamed("<b>x</b>"));
    if (QTest::currentTestFailed())
        return;
    const QString address = CClientSimulators::Address(1);
    IKxController ctrl = m_win->Selected();
    QVERIFY(ctrl);

    Look(kStatusTab);
    QVERIFY(ShowsLiterally(Label("m_userNameLabel"), kImg));
    QVERIFY(ShowsLiterally(Label("m_fwVersionLabel"), kImg));
    QCOMPARE(m_win->Row(address)->text(2), kImg);

    // The channel rows are named after the circuit descriptions.
    Look(kParametersTab);
    int named = 0;
    for (const QLabel* label :
         m_win->Child<QWidget>("m_physicalOutputBox")->findChildren<QLabel*>())
        if (label->text().startsWith("<b>x</b> (Ch")) {
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->text()));
            ++named;
        }
    QCOMPARE(named, 2);

    // A library message that repeats a device's text.
    EventMessage message;
    message.type = EM_TYPE_WARNING;
    message.time = 1700000000u;
    message.message = kImg.toStdString();
    message.source = kImg.toStdString();
    emit m_win->Bridge()->LogEventMessage(ctrl, message);
    QTest::qWait(20); // the bridge's signal is queued
    Look(kLogTab);
    QTreeWidget* log = m_win->Child<QTreeWidget>("m_logList");
    bool listed = false;
    for (int i = 0; i < log->topLevelItemCount(); ++i)
        listed |= log->topLevelItem(i)->text(2) == kImg && log->topLevelItem(i)->text(3) == kImg;
    QVERIFY(listed);
}

void TestDeviceTexts::lightheadTexts_data()
{
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<QString>("model");
    // The page looked for, relative to the lighthead page folder; empty when
    // the names could leave that folder and are not joined into a path.
    QTest::addColumn<QString>("page");
    QTest::newRow("model") << "Vendor A" << kImg << "Vendor A/" + kImg + ".htm";
    QTest::newRow("vendor") << kImg << "Head 1" << kImg + "/Head 1.htm";
    QTest::newRow("model with a slash") << "Vendor A"
                                        << "<img src=./f>"
                                        << "";
}

void TestDeviceTexts::lightheadTexts()
{
    QFETCH(QString, vendor);
    QFETCH(QString, model);
    QFETCH(QString, page);
    ReadWithLighthead(vendor.toLatin1(), model.toLatin1());
    if (QTest::currentTestFailed())
        return;
    Look(kLightheadsTab);

    QVERIFY(ShowsLiterally(Label("m_lightVendorLabel"), vendor));
    QVERIFY(ShowsLiterally(Label("m_lightModelLabel"), model));
    QVERIFY(ShowsLiterally(Label("m_lightSerialLabel"), "SN7"));
    QVERIFY(ShowsLiterally(Label("m_lightIdLabel"), model));
    const QString folder = QDir(m_dir.filePath("defs/lights")).absolutePath();
    const QString tried = page.isEmpty() ? vendor + "/" + model + ".htm" : folder + "/" + page;
    QVERIFY(ShowsLiterally(Label("m_lightDescLink"), page.isEmpty() ? QString() : tried));
    QCOMPARE(m_win->Child<QTextBrowser>("m_lightDescBrowser")->toPlainText(),
             "File:" + tried + " not found!");
}

void TestDeviceTexts::signatureEditorLabels()
{
    ReadWithLighthead("Vendor A", "Head 1");
    if (QTest::currentTestFailed())
        return;
    const QString address = CClientSimulators::Address(1);
    struct
    {
        bool answered = false;
        bool connection = false;
        bool model = false;
        bool userName = false;
        bool uniqueId = false;
    } shown;
    AnswerNextModal<CDidDlg>(
        [&shown, address](CDidDlg& dlg) {
            dlg.grab(); // laid out and painted as the user sees it
            shown.connection = ShowsLiterally(dlg.findChild<QLabel*>("m_ctrlConnection"), address);
            shown.model = ShowsLiterally(dlg.findChild<QLabel*>("m_ctrlModel"), "PELKX");
            shown.userName = ShowsLiterally(dlg.findChild<QLabel*>("m_ctrlUserName"), kImg);
            const QLabel* id = dlg.findChild<QLabel*>("m_uniqueIdLabel");
            shown.uniqueId = id && !id->text().isEmpty() && id->textFormat() == Qt::PlainText;
            QTest::qWait(50);
            dlg.reject();
        },
        &shown.answered);
    QVERIFY(m_win->Activate());
    QTest::keyClick(&m_win->Window(), Qt::Key_F4);
    QVERIFY(shown.answered);
    QVERIFY(shown.connection);
    QVERIFY(shown.model);
    QVERIFY(shown.userName);
    QVERIFY(shown.uniqueId);
}

void TestDeviceTexts::messageBoxes_data()
{
    QTest::addColumn<int>("icon");
    QTest::newRow("question") << int(QMessageBox::Question);
    QTest::newRow("critical") << int(QMessageBox::Critical);
    QTest::newRow("warning") << int(QMessageBox::Warning);
    QTest::newRow("information") << int(QMessageBox::Information);
}

void TestDeviceTexts::messageBoxes()
{
    // Every box of the program goes through CUserPrompt; here it is really
    // shown, with a text that begins with what a device or a file supplied.
    QFETCH(int, icon);
    const QString text = kImg + " could not be read!";
    bool answered = false;
    bool literal = false;
    AnswerNextModal<QMessageBox>(
        [&literal, text](QMessageBox& box) {
            box.grab();
            literal = box.text() == text && box.textFormat() == Qt::PlainText;
            QTest::qWait(50);
            box.done(QMessageBox::Ok);
        },
        &answered);
    CUserPrompt::SetScripted(false);
    QWidget* parent = &m_win->Window();
    switch (icon) {
    case QMessageBox::Question:
        CUserPrompt::Question(parent, "KxLibClient", text);
        break;
    case QMessageBox::Critical:
        CUserPrompt::Critical(parent, "KxLibClient", text);
        break;
    case QMessageBox::Warning:
        CUserPrompt::Warning(parent, "KxLibClient", text);
        break;
    default:
        CUserPrompt::Information(parent, "KxLibClient", text);
    }
    CUserPrompt::SetScripted(true);
    QVERIFY(answered);
    QVERIFY(literal);
}

QTEST_MAIN(TestDeviceTexts)
#include "test_device_texts.moc"

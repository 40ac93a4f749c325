// The main window's frame, started as the program starts it (the "plastique"
// style and Arial 10): its form and initial state, the keys that must not
// close it and the close button that does, the status display, the
// description, lighthead and help pages found through KXLIB_PATH (and never
// through a lighthead name that climbs out of its folder), and a screenshot
// saved to the build folder.
#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTreeWidget>

#include "support/ClientSimulators.h"
#include "support/LoopbackRange.h"
#include "support/SimulatedControllers.h"
#include "support/UrlCatcher.h"
#include "window/FrameRules.h"
#include "window/KxLibClient.h"
#include "window/UserPrompt.h"

using namespace kxlib;
using namespace kxclienttest;
using kxtest::CUrlCatcher;
using kxtest::SimOk;
using kxtest::UniqueLoopbackAddress;

namespace {

// The widget's own enable state, whatever its page's.
bool SelfEnabled(QWidget* widget)
{
    // isEnabled() is also false for a widget whose page is disabled. Qt sets WA_ForceDisabled only
    // when the widget itself was disabled, so this tells the two cases apart. A null widget counts
    // as not enabled.
    return widget && !widget->testAttribute(Qt::WA_ForceDisabled);
}

// Makes the missing folders first, because opening a QFile for writing does not create them. An
// existing file is replaced, and the content is on disk once the function returns and the file
// closes.
void WriteFile(const QString& path, const QByteArray& content)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

// Each test function builds its own window, so no window state passes from one to the next. What
// they share is the page folder, the KXLIB_PATH that points to it and the static prompt state; a
// test that adds pages others must not see has to remove them.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void form();
    void initialState();
    void escapeAndEnterDoNotClose();
    void controllersOfBothFamilies();
    void help();
    void screenshot();
    void closeButtonEndsTheProgram(); // last: it runs the event loop to its end

private:
    // Parts of controllersOfBothFamilies: one search serves them all.
    void PagesAndStatus(CKxLibClient& window, IKxController ctrl);
    void NewerGenerationStatus(CKxLibClient& window, IKxController ctrl);
    void LightheadNamesThatClimbOut(CKxLibClient& window, kxtest::CSimulatorProcess& sim,
                                    IKxController ctrl);

    // Returns null if there is no such widget. The warning names it, so a failure right after can
    // be traced to the lookup.
    template <typename T>
    static T* Child(QWidget& window, const char* name)
    {
        T* child = window.findChild<T*>(name);
        if (!child)
            qWarning("no widget %s", name);
        return child;
    }
    // The folder that KXLIB_PATH names for the whole run. Tests create pages in it as they need
    // them, and it is deleted with the test object.
    QTemporaryDir m_pages;
};

void TestMainWindow::initTestCase()
{
    CUserPrompt::SetScripted(true);
    QVERIFY(m_pages.isValid());
    // Set before the first window exists, so no test picks up pages installed on the machine.
    qputenv("KXLIB_PATH", m_pages.path().toLocal8Bit());
}

// Runs after each test function, also after a failed one. A prompt that the test did not expect
// therefore fails that test and not a later one.
void TestMainWindow::cleanup()
{
    QVERIFY(CUserPrompt::TakeShown().isEmpty());
}

void TestMainWindow::form()
{
    CKxLibClient window;
    QVERIFY(window.IsVerOk());
    QCOMPARE(window.windowTitle(), QString("KxLibClient - Strobe Controller Manager"));
    QCOMPARE(window.font().family(), QString("Arial"));
    QCOMPARE(window.windowModality(), Qt::ApplicationModal);
    QVERIFY(window.isSizeGripEnabled());
    QVERIFY(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));

    QTabWidget* tabs = Child<QTabWidget>(window, "m_tabWidget");
    QVERIFY(tabs);
    const QStringList tabTexts = {"Parameters", "Lightheads", "Description", "Log", "Status"};
    const QStringList pageNames = {"tab_3", "tab_4", "tab_5", "tab_6", "tab"};
    QCOMPARE(tabs->count(), 5);
    // Text, object name and position are checked together because pages are also chosen by index;
    // the log page, for example, is index 3.
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(tabs->tabText(i), tabTexts[i]);
        QCOMPARE(tabs->widget(i)->objectName(), pageNames[i]);
    }
    QCOMPARE(tabs->currentIndex(), 0);

    QTreeWidget* tree = Child<QTreeWidget>(window, "m_controllersTree");
    QCOMPARE(tree->columnCount(), 3);
    const QStringList headers = {"Connection", "Model", "Name"};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(tree->headerItem()->text(i), headers[i]);
    QCOMPARE(tree->selectionMode(), QAbstractItemView::SingleSelection);
    QTreeWidget* log = Child<QTreeWidget>(window, "m_logList");
    QCOMPARE(log->columnCount(), 4);
    const QStringList logHeaders = {"Time", "Type", "Source", "Message"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(log->headerItem()->text(i), logHeaders[i]);
    QVERIFY(log->isSortingEnabled());
    QComboBox* priority = Child<QComboBox>(window, "m_logPriorityBox");
    QCOMPARE(priority->count(), 4);
    QCOMPARE(priority->itemText(3), QString("Critical Error"));

    // Texts, tooltips and icons of the buttons; none is a default button.
    struct
    {
        const char* name;
        const char* text;
        const char* toolTip;
        bool icon;
    } buttons[] = {
        {"m_findButton", "", "Find", true},
        {"m_setIpButton", "", "Set Address", true},
        {"m_connectButton", "", "Connect", true},
        {"m_disconnectButton", "", "Disconnect", true},
        {"m_readButton", "Read", "Read parameters from controller.", true},
        {"m_sendButton", "Send ", "Send new parameters to controller.", true},
        {"m_sendAndSaveButton", "Send && Save", "Send new parameters to controller and save them.",
         true},
        {"m_checkParamsButton", "Check\nLighthead\nLimits", nullptr, false},
        {"m_openButton", "File Open", "Open and load a configuration file from disk.", true},
        {"m_saveButton", "File Save", "Store the configuration to disk.", true},
        {"m_detectDidButton", "Auto Detect", "Auto detect lighthead connected to controller.",
         false},
        {"m_loadDidButton", "Load Definition File", "Load definition file of lighthead.", true},
        {"m_logSaveButton", "Save to File", "Save log information to a file.", true},
        {"m_logResetButton", "Reset", "Clear and reset log information.", true},
        {"m_firmwareUpdateButton", "Firmware Update", nullptr, false},
        {"m_helpButton", "Help", "Open help file in new window.", true},
    };
    for (const auto& b : buttons) {
        QPushButton* button = Child<QPushButton>(window, b.name);
        QVERIFY2(button, b.name);
        // text() gives the raw string, so "Send && Save" keeps the doubled ampersand that is
        // painted as a single one.
        QCOMPARE(button->text(), QString(b.text));
        // A null toolTip in the table means that it is not compared here; the one of
        // m_checkParamsButton is rich text and is looked at further down.
        if (b.toolTip)
            QCOMPARE(button->toolTip(), QString(b.toolTip));
        QVERIFY2(button->icon().isNull() != b.icon, b.name);
        // An icon made from a file name is not null even if the file is missing. Only asking for a
        // pixmap shows that the picture can be loaded.
        if (b.icon) // the picture itself is in the program's resources
            QVERIFY2(!button->icon().pixmap(16, 16).isNull(), b.name);
    }
    // Push buttons in a dialog are autoDefault unless told otherwise, and Enter would then click
    // one of them. This window gives Enter to the send button, as checked at the end of this test.
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->window() == &window) // not the find dialog's own buttons
            QVERIFY2(!button->autoDefault(), qPrintable(button->objectName()));
    // The italic note may be held as a tag or as a style, so either form is accepted.
    QVERIFY(Child<QPushButton>(window, "m_checkParamsButton")
                ->toolTip()
                .contains("<i>Note: This feature must be supported by your lighthead</i>")
            || Child<QPushButton>(window, "m_checkParamsButton")
                   ->toolTip()
                   .contains("font-style:italic"));
    QCOMPARE(Child<QPushButton>(window, "m_findButton")->iconSize(), QSize(32, 32));
    QCOMPARE(Child<QPushButton>(window, "m_readButton")->minimumSize(), QSize(90, 48));
    QCOMPARE(Child<QPushButton>(window, "m_sendAndSaveButton")->minimumSize(), QSize(120, 48));
    QCOMPARE(Child<QPushButton>(window, "m_sendAndSaveButton")
                 ->palette()
                 .color(QPalette::Active, QPalette::Button),
             QColor(170, 0, 0));

    // Status rows on the left, by their labels.
    const QStringList statusLabels = {"Controller Model",  "User Defined Name",  "Lighthead Model",
                                      "Unique Address",    "Temperature [°C]",   "Fault Code",
                                      "Input Voltage [V]", "Max Input Power [W]"};
    // Runs parallel to statusLabels: the same index gives the object name and its text. The loop
    // counts by statusLabels, so both lists must grow together or it reads past the end of this
    // one.
    const char* statusNames[] = {"label_4", "label_13", "label_11", "label_10",
                                 "label_5", "label_6",  "label_7",  "label_21"};
    for (int i = 0; i < statusLabels.size(); ++i)
        QCOMPARE(Child<QLabel>(window, statusNames[i])->text(), statusLabels[i]);

    // The views sit in their boxes; the logo is a picture of our resources.
    for (const char* box :
         {"m_triggerInputBox", "m_physicalOutputBox", "m_switchesBox", "m_controllerSettingsBox"})
        QVERIFY2(Child<QWidget>(window, box)->layout()->count() >= 1, box);
    QLabel* logo = Child<QLabel>(window, "label_8");
    QVERIFY(logo->text().contains(":/images/TOLVANEOPTICS_logo_small180.png"));
    // The label's text only names the picture; this checks that it is really among the resources
    // built into the program.
    QVERIFY(QFile::exists(":/images/TOLVANEOPTICS_logo_small180.png"));
    QVERIFY(logo->openExternalLinks());
    QCOMPARE(logo->toolTip(), QString("Go to Tolvane homepage."));

    // Keys: F5 reads, F4 and F1 are application-wide actions.
    bool f5 = false;
    // findChildren also goes down into the views, so the parent is compared to accept only a
    // shortcut of the window itself.
    for (QShortcut* shortcut : window.findChildren<QShortcut*>())
        f5 |= shortcut->key() == QKeySequence(Qt::Key_F5) && shortcut->parent() == &window;
    QVERIFY(f5);
    QStringList actions;
    for (QAction* action : window.actions())
        if (action->shortcutContext() == Qt::ApplicationShortcut)
            actions << action->text() + "=" + action->shortcut().toString();
    // The order counts too: actions() lists them in the order they were added to the window.
    QCOMPARE(actions, (QStringList{"DidDlg=F4", "HelpDlg=F1"}));
    // Qt has two keys here, Return on the main block and Enter on the keypad, so the button needs
    // a shortcut for each.
    int sendKeys = 0;
    for (QShortcut* shortcut :
         Child<QPushButton>(window, "m_sendAndSaveButton")->findChildren<QShortcut*>())
        sendKeys += shortcut->key() == QKeySequence(Qt::Key_Return)
                    || shortcut->key() == QKeySequence(Qt::Key_Enter);
    QCOMPARE(sendKeys, 2);
}

void TestMainWindow::initialState()
{
    CKxLibClient window;
    QCOMPARE(Child<QLabel>(window, "m_lastOpTime")->text(), QString("0 [ms]"));
    QCOMPARE(Child<QLabel>(window, "m_versionClient")->text(), QString("2.3.0.0"));
    QCOMPARE(Child<QLabel>(window, "m_versionSDK")->text(), QString("2.2.2.0"));
    QProgressBar* progress = Child<QProgressBar>(window, "m_progressBar");
    // isHidden() and not isVisible(): the window is never shown in this test, so isVisible() would
    // be false for every child.
    QVERIFY(progress->isHidden());
    QCOMPARE(progress->maximum(), 1000);

    QTableWidget* status = Child<QTableWidget>(window, "m_statusTable");
    QCOMPARE(status->columnCount(), 2);
    // These five rows are what the table holds without a controller. With one attached, the count
    // follows the number of its status items.
    QCOMPARE(status->rowCount(), 5);
    const QStringList rows = {"Controller Vendor", "Serial Number", "Hardware Version",
                              "FSBL Version", "Format Version"};
    for (int row = 0; row < rows.size(); ++row)
        QCOMPARE(status->item(row, 0)->text(), rows[row]);
    QVERIFY(status->horizontalHeader()->isHidden() && status->verticalHeader()->isHidden());
    QCOMPARE(status->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(status->palette().color(QPalette::Base), window.palette().color(QPalette::Window));

    // No controller: every value empty, every page off, no lighthead check.
    for (const char* name :
         {"m_typeLabel", "m_userNameLabel", "m_uniqueLabel", "m_fwVersionLabel",
          "m_temperatureLabel", "m_faultCodeLabel", "m_inputVoltageLabel", "m_maxInputPowerLabel",
          "m_lightIdLabel", "m_descLink", "m_lightDescLink"})
        QVERIFY2(Child<QLabel>(window, name)->text().isEmpty(), name);
    QTabWidget* tabs = Child<QTabWidget>(window, "m_tabWidget");
    for (int page = 0; page < tabs->count(); ++page) {
        QVERIFY2(!tabs->isTabEnabled(page), qPrintable(tabs->tabText(page)));
        QVERIFY2(!tabs->widget(page)->isEnabled(), qPrintable(tabs->tabText(page)));
    }
    QCOMPARE(tabs->currentIndex(), 0);
    // The page is disabled as well, so isEnabled() would be false in any case; SelfEnabled shows
    // that the button itself is off.
    QVERIFY(!SelfEnabled(Child<QPushButton>(window, "m_checkParamsButton")));
    // -1 means that no mode is selected, as there is no controller to take one from.
    QCOMPARE(Child<QComboBox>(window, "m_modeCB")->currentIndex(), -1);
    QCOMPARE(Child<QTreeWidget>(window, "m_controllersTree")->topLevelItemCount(), 0);
}

void TestMainWindow::escapeAndEnterDoNotClose()
{
    CKxLibClient window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(&window, key);
        QVERIFY(window.isVisible());
    }
    // QDialog closes through these two calls, reject for Escape and accept for a confirming
    // button. Calling them directly covers ways in other than the keys above.
    window.reject();
    window.accept();
    QVERIFY(window.isVisible());
}

void TestMainWindow::closeButtonEndsTheProgram()
{
    CKxLibClient window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    // What the window manager's close button sends, while the program's
    // event loop runs; the loop must end by itself.
    bool closed = false;
    // The call waits in the queue until exec() below runs it, so the close happens inside the
    // event loop. The captured locals outlive that loop.
    QTimer::singleShot(0, &window, [&] { closed = window.close(); });
    QTimer guard;
    guard.setSingleShot(true);
    // If closing the window does not end the loop, the guard ends it after 5 seconds with 99, so
    // the test fails on the return code and does not hang.
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    // 0 is what the loop returns when it ends through the normal quit after the last window has
    // closed.
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(closed);
    QVERIFY(!window.isVisible());
    QCOMPARE(lastClosed.count(), 1);
}

void TestMainWindow::controllersOfBothFamilies()
{
    CKxLibClient window;
    kxtest::CSimulatorProcess text;
    kxtest::CSimulatorProcess binary;
    const QString textAddress = UniqueLoopbackAddress(11);
    const QString binaryAddress = UniqueLoopbackAddress(12);
    QVERIFY(StartTextController(text, textAddress));
    // Set before the controller is read, because the window later shows what that read brought.
    // The odd values are chosen to be recognised in PagesAndStatus: a temperature of 41.4 with a
    // fraction, a fault code other than 0 and a user name with a blank.
    QVERIFY(SimOk(text, "set",
                  {{"state", QJsonObject{{"status", QJsonObject{{"temperature", 41.4},
                                                                {"fault", 3},
                                                                {"input_voltage", 23.5},
                                                                {"max_power", 99.5}}},
                                         {"identity", QJsonObject{{"name", "Line North"}}},
                                         {"signature_id", "2301020304050607"},
                                         {"pages", LightheadPages("Vendor A", "Head 1")}}}}));
    QVERIFY(StartBinaryController(binary, binaryAddress));
    // The range 11 to 12 covers both controllers, so both simulators must be running by now. The
    // second controller then only needs to be connected and read.
    IKxController textCtrl = FindAndRead(GetKxLibAPI(), 11, 12, textAddress);
    QVERIFY(textCtrl);
    IKxController binaryCtrl = ConnectAndRead(GetKxLibAPI(), binaryAddress);
    QVERIFY(binaryCtrl);

    PagesAndStatus(window, textCtrl);
    // A failed check returns only from the part that contains it. Without this question the next
    // part would go on with a window left half way.
    if (QTest::currentTestFailed())
        return;
    NewerGenerationStatus(window, binaryCtrl);
    if (QTest::currentTestFailed())
        return;
    // Has to be the last part to use textCtrl, because it disconnects it at its end.
    LightheadNamesThatClimbOut(window, text, textCtrl);
}

void TestMainWindow::PagesAndStatus(CKxLibClient& window, IKxController ctrl)
{
    const QString desc = m_pages.filePath("defs/controllers/tolvane/PELKX.htm");
    const QString light = m_pages.filePath("defs/lights/Vendor A/Head 1.htm");
    WriteFile(desc, "<html><body>PELKX description page</body></html>");
    WriteFile(light, "<html><body>Head 1 lighthead page</body></html>");

    // Attached and read, as a selection and a finished read do it.
    window.ConnectModel(ctrl);
    window.GetParamsFromModel(ctrl);
    QCOMPARE(Child<QLabel>(window, "m_descLink")->text(), QFileInfo(desc).absoluteFilePath());
    QVERIFY(Child<QTextBrowser>(window, "m_descBrowser")
                ->toPlainText()
                .contains("PELKX description page"));

    struct
    {
        const char* name;
        // Expected texts for the state set in controllersOfBothFamilies: the temperature 41.4 is
        // shown without its fraction as "41", while 23.5 and 99.5 keep their decimal.
        QString text;
    } values[] = {{"m_typeLabel", "PELKX"},           {"m_userNameLabel", "Line North"},
                  {"m_temperatureLabel", "41"},       {"m_faultCodeLabel", "3"},
                  {"m_inputVoltageLabel", "23.5"},    {"m_maxInputPowerLabel", "99.5"},
                  {"m_fwVersionLabel", "1.3"},        {"m_lightIdLabel", "Head 1"},
                  {"m_lightVendorLabel", "Vendor A"}, {"m_lightModelLabel", "Head 1"},
                  {"m_lightSerialLabel", "SN7"}};
    for (const auto& v : values)
        QCOMPARE(Child<QLabel>(window, v.name)->text(), v.text);
    QVERIFY(!Child<QLabel>(window, "m_uniqueLabel")->text().isEmpty());
    // The code set for this controller is 3, and a code like that has to stand out in red.
    QVERIFY(Child<QLabel>(window, "m_faultCodeLabel")->styleSheet().contains("red"));
    QTableWidget* status = Child<QTableWidget>(window, "m_statusTable");
    // This controller gets no FSBL and format rows, so only vendor, serial number and hardware
    // version come first and the status items start at row 3.
    QCOMPARE(status->rowCount(), ctrl->GetStatusInfoCount() + 3);
    QCOMPARE(status->item(0, 1)->text(), QString("Tolvane"));
    QCOMPARE(status->item(2, 1)->text(), QString("1.0"));
    for (int i = 0; i < ctrl->GetStatusInfoCount(); ++i)
        QCOMPARE(status->item(3 + i, 0)->text(),
                 QString::fromStdString(ctrl->GetStatusInfoName(i)));

    // The lighthead page, and the buttons that follow the lighthead.
    QCOMPARE(Child<QLabel>(window, "m_lightDescLink")->text(), QFileInfo(light).absoluteFilePath());
    QVERIFY(Child<QTextBrowser>(window, "m_lightDescBrowser")
                ->toPlainText()
                .contains("Head 1 lighthead page"));
    QVERIFY(SelfEnabled(Child<QPushButton>(window, "m_checkParamsButton")));
    // This controller offers detection and no loading of a definition file. For the binary one, in
    // NewerGenerationStatus, it is the other way round.
    QVERIFY(SelfEnabled(Child<QPushButton>(window, "m_detectDidButton")));
    QVERIFY(!SelfEnabled(Child<QPushButton>(window, "m_loadDidButton")));

    // A missing page: the path tried and "not found".
    QVERIFY(QFile::remove(desc));
    window.UpdateDescription(ctrl);
    QCOMPARE(Child<QTextBrowser>(window, "m_descBrowser")->toPlainText(),
             "File:" + QFileInfo(desc).absoluteFilePath() + " not found!");

    // Detached: everything empty again.
    window.DisconnectModel(ctrl);
    QVERIFY(Child<QLabel>(window, "m_descLink")->text().isEmpty());
    QVERIFY(Child<QTextBrowser>(window, "m_descBrowser")->toPlainText().isEmpty());
    QVERIFY(Child<QLabel>(window, "m_lightVendorLabel")->text().isEmpty());
    QVERIFY(!SelfEnabled(Child<QPushButton>(window, "m_checkParamsButton")));
    // Back to the five fixed rows that initialState sees in a new window.
    QCOMPARE(Child<QTableWidget>(window, "m_statusTable")->rowCount(), 5);
}

void TestMainWindow::NewerGenerationStatus(CKxLibClient& window, IKxController ctrl)
{
    // PagesAndStatus left the window detached, so this controller is attached to an empty one.
    window.ConnectModel(ctrl);
    window.GetParamsFromModel(ctrl);
    // An FSBL version adds the FSBL and format rows before the status items.
    QTableWidget* status = Child<QTableWidget>(window, "m_statusTable");
    // Vendor, serial number, hardware, FSBL and format version make five rows, so the status items
    // start at row 5 here and not at row 3.
    QCOMPARE(status->rowCount(), ctrl->GetStatusInfoCount() + 5);
    QCOMPARE(status->item(3, 0)->text(), QString("FSBL Version"));
    QCOMPARE(status->item(3, 1)->text(), QString("0.9.0.2"));
    QCOMPARE(status->item(4, 1)->text(), QString("1.1.0.4"));
    QCOMPARE(Child<QLabel>(window, "m_typeLabel")->text(), QString("DRAV4"));
    // No lighthead is read from this family: the lighthead page stays empty.
    QVERIFY(Child<QLabel>(window, "m_lightIdLabel")->text().isEmpty());
    QVERIFY(!SelfEnabled(Child<QPushButton>(window, "m_detectDidButton")));
    QVERIFY(SelfEnabled(Child<QPushButton>(window, "m_loadDidButton")));
    // Leaves the window without a controller for the next part, as PagesAndStatus does.
    window.DisconnectModel(ctrl);
}

void TestMainWindow::LightheadNamesThatClimbOut(CKxLibClient& window,
                                                kxtest::CSimulatorProcess& sim, IKxController ctrl)
{
    // Pages a naive join of vendor and model would reach from defs/lights.
    WriteFile(m_pages.filePath("defs/secret.htm"), "<html><body>outside page</body></html>");
    WriteFile(m_pages.filePath("secret.htm"), "<html><body>outside page</body></html>");
    WriteFile(m_pages.filePath("defs/lights/a\\b/c.htm"), "<html><body>outside page</body></html>");

    struct
    {
        // The first two pairs lead to defs/secret.htm and the third to secret.htm. The fourth
        // matches an existing folder where a backslash is an ordinary character, so only a check
        // of the name itself keeps that page closed.
        QByteArray vendor;
        QByteArray model;
    } names[] = {{"..", "secret"},
                 {"x", "../../secret"},
                 {"../..", "secret"},
                 {"a\\b", "c"},
                 {"..\\..", "secret"}};
    // Completes the 14 digits below to 16, from 2301020304050610 to 2301020304050614, each
    // different from the others and from the id set at the start.
    int id = 10;
    for (const auto& n : names) {
        // A new signature id makes the device's pages be read again.
        QVERIFY(
            SimOk(sim, "set",
                  {{"state", QJsonObject{{"signature_id", QString("23010203040506%1").arg(id++)},
                                         {"pages", LightheadPages(n.vendor, n.model)}}}}));
        QVERIFY(ctrl->BeginTransaction(TR_READ_ALL));
        // BeginTransaction only starts the read; without the wait the names of the round before
        // could still be there.
        QVERIFY(ctrl->WaitForTransaction());
        QCOMPARE(ctrl->GetLightheadCount(), 1);
        // Shows that the name came through the library unchanged, so the checks below test the
        // window and not a name lost on the way.
        QCOMPARE(QByteArray::fromStdString(ctrl->GetLighthead(0)->GetVendor()), n.vendor);

        window.UpdateLightheads(ctrl);
        const QString shown = Child<QTextBrowser>(window, "m_lightDescBrowser")->toPlainText();
        QVERIFY2(!shown.contains("outside page"), n.vendor + "/" + n.model);
        QVERIFY2(shown.endsWith(" not found!"), qPrintable(shown));
        // In PagesAndStatus this label holds the path of a page that was found, so it must be
        // empty when none may be opened.
        QVERIFY(Child<QLabel>(window, "m_lightDescLink")->text().isEmpty());
        // The names themselves are still shown as the device reports them.
        QCOMPARE(Child<QLabel>(window, "m_lightVendorLabel")->text().toUtf8(), n.vendor);
    }
    // Closes the connection while the simulator still runs; the caller's simulators end when it
    // returns.
    ctrl->Disconnect();
}

void TestMainWindow::help()
{
    // Exists before the first click, because it records the addresses that would otherwise go to
    // the desktop.
    CUrlCatcher catcher;
    CKxLibClient window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Nothing found: the desktop still gets the path, which starts at "/".
    QTest::mouseClick(Child<QPushButton>(window, "m_helpButton"), Qt::LeftButton);
    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls[0], QUrl::fromLocalFile("/KxLib_API.chm"));

    // The same window finds the folder on its next request, so the lookup must be made for each
    // request and not once at the start.
    QVERIFY(QDir(m_pages.path()).mkpath("doc"));
    // The second request uses the action and not the button, so both ways to the help are covered.
    for (QAction* action : window.actions())
        if (action->text() == "HelpDlg")
            action->trigger();
    QCOMPARE(catcher.urls.size(), 2);
    QCOMPARE(catcher.urls[1],
             QUrl::fromLocalFile(QDir(m_pages.filePath("doc")).absolutePath() + "/KxLib_API.chm"));
    // The page folder is shared by all tests, so a doc folder left here would change what later
    // lookups find.
    QVERIFY(QDir(m_pages.filePath("doc")).removeRecursively());
}

void TestMainWindow::screenshot()
{
    // The program's look: the style plugin is part of the set-up.
    QCOMPARE(QApplication::style()->objectName().toLower(), QString("plastique"));
    CKxLibClient window;
    // Gives 1123 x 895, so the picture does not depend on the screen of the machine that runs the
    // test.
    window.resize(MainWindowSize(QSize(1920, 1080)));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Pending layout requests first, as the screen would show it.
    QCoreApplication::sendPostedEvents();
    window.layout()->activate();
    const QImage image = window.grab().toImage();
    // The image is measured in device pixels and the window in logical ones, so they agree only at
    // a scale factor of 1.
    QCOMPARE(image.size(), window.size());
    const QString path = QStringLiteral(KXTEST_BINARY_DIR) + "/KxLibClient_main_window.png";
    QVERIFY(image.save(path));
    QVERIFY(QImage(path).size() == window.size());
    // The controller area takes the height; the bottom row keeps its own.
    QLabel* logo = Child<QLabel>(window, "label_8");
    // Maps the lower right corner of the logo into window coordinates; its x must not pass the
    // right edge.
    QVERIFY(logo->mapTo(&window, QPoint(logo->width(), logo->height())).x() <= window.width());
    QVERIFY(logo->height() < 100);
    // In a window 895 high the splitter has to be taller than 745, which leaves less than 150 for
    // everything else.
    QVERIFY(Child<QWidget>(window, "splitter")->height() > window.height() - 150);
}

// Written out instead of QTEST_MAIN, which creates the application object itself and leaves no
// place for calls before it. Style and font must be set by the time the first window is built,
// since form() expects Arial and screenshot() the style.
int main(int argc, char** argv)
{
    // As the program itself starts.
    QApplication::setStyle(QStringLiteral("plastique"));
    QApplication::setFont(QFont(QStringLiteral("Arial"), 10, QFont::Normal, false));
    QApplication app(argc, argv);
    TestMainWindow test;
    // qExec returns 0 only if no check failed, and this becomes the exit code that the caller of
    // the program sees.
    return QTest::qExec(&test, argc, argv);
}

#include "test_main_window.moc"

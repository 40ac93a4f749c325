// The controller side of the main window against the real library and
// simulated controllers: search by address range, the tree rows and their
// icons, selection, connect and disconnect, the transaction chains on the
// wire, the enable rules, overlapping connects, disconnect events, and the
// parameter and lighthead files.
#include <QtTest>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>

#include <memory>

#include "support/ClientSimulators.h"
#include "support/ClientWindow.h"
#include "support/LightheadPages.h"
#include "window/UserPrompt.h"

using namespace kxlib;
using namespace kxtest;

namespace {

// Opening shared by the send questions. sendChainsOnTheWire appends the row's own ending and
// compares the whole text, so the line breaks and the spaces before them count.
const QString kSendQuestionStart =
    "Important note: \nSending new parameters may result \nin recalculation from "
    "Strobe Controller \ndue to some physical restrictions.\n\n";

// The address is the key used throughout: it is the text of column 0 in the tree, and Select,
// Connect, Row and Controller take it.
QString A(int slot)
{
    return CClientSimulators::Address(slot);
}

// A lighthead signature file with one circuit on channel 0.
QByteArray LightheadFile(const QString& model)
{
    // The model goes into the XML unescaped, so it must not contain characters such as & or <. The
    // circuit values matter to lightheadPageOfDravxKeepsALoadedDefinition, which expects 4
    // parallel strings times 0.5 A, that is 2.0 A, as the DC maximum.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE kxlib_did>\n<kxlib_did "
           "version=\"1.0\">\n"
           "<vendor>Vendor</vendor><model>"
           + model.toUtf8()
           + "</model><serial_number>S1</serial_number>\n"
             "<circuit><circuit_index>0</circuit_index><description>Red</description><user_data>7</"
             "user_data>"
             "<joined_channel_count>1</joined_channel_count><serial_count>3</serial_count>"
             "<parallel_count>4</parallel_count><led_type_id>4711</"
             "led_type_id><led_wavelength>62.5</led_wavelength>"
             "<led_uf>3.1</led_uf><led_rf>0.45</led_rf><led_max_dc_current>0.5</led_max_dc_current>"
             "<led_max_pulse_current>6</led_max_pulse_current><led_max_dc_power>3.3</"
             "led_max_dc_power>"
             "<led_rc_thermal>0.01</led_rc_thermal><led_max_on_time>1.5e-05</led_max_on_time></"
             "circuit>\n"
             "</kxlib_did>\n";
}

// Compares the drawn pixels at 16 x 16, since QIcon has no equality operator. The null check comes
// first because an empty icon draws an empty image, which would equal that of a resource that
// fails to load.
bool SameIcon(const QIcon& shown, const char* resource)
{
    return !shown.isNull()
           && shown.pixmap(16, 16).toImage()
                  == QIcon(QString::fromLatin1(resource)).pixmap(16, 16).toImage();
}

} // namespace

// One window and three simulators serve the whole run, so the tests share state. Qt Test calls the
// private slots in the order of declaration: initTestCase first, cleanup after each test and each
// data row, cleanupTestCase last. A slot ending in _data supplies the rows of the test of the same
// name. The test of the fresh search must stay first, because it expects a tree on which nothing
// has been selected or connected yet.
class TestControllerList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void searchListsEveryControllerDisconnected();
    void cancelledSearchKeepsTreeAndSelection();
    void connectReadsAndDisconnectEnds();
    void readRunsOneReadOnTheWire_data();
    void readRunsOneReadOnTheWire();
    void autoDetectReadsTheLighthead();
    void sendChainsOnTheWire_data();
    void sendChainsOnTheWire();
    void sendWritesWhatTheWindowHolds();
    void enableRules_data();
    void enableRules();
    void busyControllerDisablesItsButtons();
    void overlappingConnectsLeaveTheLastConnected();
    void takenOverChainLeavesItsControllerUsable();
    void saveFollowsTheControllerOfTheChain();
    void libraryDisconnectEventShowsDisconnected();
    void staleDisconnectEventLeavesConnectedControllerAlone();
    void lightheadPageOfDravxKeepsALoadedDefinition();
    void fileFailuresAreShown();

private:
    QPushButton* Button(const char* name) const { return m_win->Child<QPushButton>(name); }
    // Page 0 holds the parameters and page 1 the lightheads; enableRules reads them in that order.
    QTabWidget* Tabs() const { return m_win->Child<QTabWidget>("m_tabWidget"); }
    QComboBox* ModeBox() const { return m_win->Child<QComboBox>("m_modeCB"); }
    // Asks the library, not the window, so that a test can check the real connection apart from
    // what the tree row shows. An address without a controller counts as not connected.
    bool Connected(int slot) const
    {
        IKxController ctrl = m_win->Controller(A(slot));
        return ctrl && ctrl->IsConnected();
    }
    void StartPelkx();

    // Starts and stops the simulator processes. The pointers below come from it and are not
    // deleted here.
    CClientSimulators m_sims;
    CSimulatorProcess* m_pelkx = nullptr; // slot 1: text family, no trigger-active feature
    CSimulatorProcess* m_drav2 = nullptr; // slot 2: binary family, newer generation
    CSimulatorProcess* m_dravx = nullptr; // slot 3: text family, lighthead not auto-detectable
    // Created once the simulators run and destroyed before they stop.
    std::unique_ptr<CClientWindow> m_win;
    // Holds the parameter and lighthead files that the tests write; the folder is removed together
    // with this object.
    QTemporaryDir m_dir;
};

// Called by initTestCase, and again by staleDisconnectEventLeavesConnectedControllerAlone after it
// has stopped the process. The new pointer replaces the old one, so cleanup then works on the new
// process.
void TestControllerList::StartPelkx()
{
    // Slot 1 both times: the restarted simulator answers at the same address, so the controller
    // already in the tree can connect to it without a new search.
    m_pelkx = m_sims.StartText(1, "PELKX");
    QVERIFY(m_pelkx);
    // Firmware 1.2 offers no internal trigger.
    QVERIFY(SimSet(*m_pelkx, {{"identity", QJsonObject{{"fw", "1.2"}}}}));
}

void TestControllerList::initTestCase()
{
    QVERIFY(m_dir.isValid());
    StartPelkx();
    m_drav2 = m_sims.StartBinary(2, "DRAV2");
    QVERIFY(m_drav2);
    // Two channels and one trigger, in place of the simulator's own defaults.
    m_dravx = m_sims.StartText(3, "DRAVX", {"--channels", "2", "--triggers", "1"});
    QVERIFY(m_dravx);
    m_win.reset(new CClientWindow);
    QVERIFY(m_win->Window().IsVerOk());
    // Fills the tree with the three controllers. The tests select and connect by address without
    // searching again, so the range has to cover slots 1 to 3.
    QVERIFY(m_win->SearchRange(A(1), A(3)));
}

// Puts the shared window and simulators back to a common start after each test and each data row.
// The row "nothing selected" of enableRules does nothing to clear a selection, so it depends on
// the state that Settle leaves.
void TestControllerList::cleanup()
{
    // Faults go first: a delay set by SimFault would otherwise still slow down the answers while
    // the window settles. A simulator that was not started or no longer runs is passed over.
    for (CSimulatorProcess* sim : {m_pelkx, m_drav2, m_dravx})
        if (sim && sim->IsRunning())
            SimHeal(*sim);
    QVERIFY(m_win->Settle({A(1), A(2), A(3)}));
}

void TestControllerList::cleanupTestCase()
{
    // The window goes before the simulators, so that it is no longer there to react when their
    // connections end.
    m_win.reset();
    m_sims.StopAll();
}

void TestControllerList::searchListsEveryControllerDisconnected()
{
    QTreeWidget* tree = m_win->Child<QTreeWidget>("m_controllersTree");
    QCOMPARE(tree->topLevelItemCount(), 3);
    // The rows follow the library's list.
    const std::vector<IKxController> listed = GetKxLibAPI()->GetAllControllers();
    QCOMPARE(listed.size(), size_t(3));
    // Rows are matched to this table by address, not by position, so the test does not depend on
    // the order in which the library lists the controllers.
    const struct
    {
        QString connection, model, name;
    } expected[] = {
        {A(1), "PELKX", "Text 1"}, {A(2), "DRAV2", "Binary 2"}, {A(3), "DRAVX", "Text 3"}};
    for (int i = 0; i < 3; ++i) {
        QTreeWidgetItem* row = tree->topLevelItem(i);
        // Column 0 leads back to the library object, which must be the one at the same position in
        // the library's list.
        QVERIFY(m_win->Controller(row->text(0)) == listed[size_t(i)]);
        // Without this flag, a row with an unexpected address would match no entry and pass
        // unchecked.
        bool found = false;
        for (const auto& e : expected) {
            if (e.connection != row->text(0))
                continue;
            found = true;
            QCOMPARE(row->text(1), e.model);
            QCOMPARE(row->text(2), e.name);
        }
        QVERIFY2(found, qPrintable(row->text(0)));
        QCOMPARE(row->toolTip(0), QString("Disconnected"));
        QVERIFY(SameIcon(row->icon(0), ":/images/Delete.png"));
    }
    QVERIFY(tree->selectedItems().isEmpty());
    QVERIFY(!m_win->Selected());
    QVERIFY(!Tabs()->isTabEnabled(0));
    QVERIFY(Button("m_findButton")->isEnabled());
    QVERIFY(!Button("m_connectButton")->isEnabled());
    // After a success the text is a duration, such as "12 [ms]".
    // cancelledSearchKeepsTreeAndSelection reads the number from it.
    QVERIFY(QRegularExpression("^\\d+ \\[ms\\]$").match(m_win->LastOpText()).hasMatch());
    QVERIFY(!m_win->LastOpFailed());
}

void TestControllerList::cancelledSearchKeepsTreeAndSelection()
{
    // A selection has to exist before the search, or there would be nothing for the cancelled
    // search to keep.
    QVERIFY(m_win->Select(A(2)));
    QVERIFY(m_win->CancelSearch());
    QCOMPARE(m_win->Child<QTreeWidget>("m_controllersTree")->topLevelItemCount(), 3);
    QVERIFY(m_win->Selected() == m_win->Controller(A(2)));
    // Attached again: the pages of the attached controller are enabled.
    QVERIFY(Tabs()->isTabEnabled(0));
    QVERIFY(Tabs()->isTabEnabled(2));
    QVERIFY(ModeBox()->count() > 0);
    QVERIFY(!m_win->LastOpFailed());
    // Takes the part before the first space: "35 [ms]" gives 35. The cancelled search has to end
    // within a second.
    QVERIFY(m_win->LastOpText().section(' ', 0, 0).toInt() < 1000);
}

void TestControllerList::connectReadsAndDisconnectEnds()
{
    // Cleared before the connect, so that the RA found below can only come from the read that the
    // connect itself runs.
    QVERIFY(SimClearReceived(*m_pelkx));
    QVERIFY(m_win->Connect(A(1)));
    QVERIFY(!m_win->LastOpFailed());
    QVERIFY(SimTextLines(*m_pelkx).contains("RA"));
    // The row pointer is used again after the disconnect, so a change of state must update the row
    // in place and not rebuild the tree.
    QTreeWidgetItem* row = m_win->Row(A(1));
    QCOMPARE(row->toolTip(0), QString("Connected"));
    QVERIFY(SameIcon(row->icon(0), ":/images/Accept.png"));
    // The first read filled the status display.
    QCOMPARE(m_win->Child<QLabel>("m_typeLabel")->text(), QString("PELKX"));
    QCOMPARE(m_win->Child<QLabel>("m_userNameLabel")->text(), QString("Text 1"));
    QCOMPARE(m_win->Child<QLabel>("m_temperatureLabel")->text(), QString("32"));
    QVERIFY(!Button("m_connectButton")->isEnabled());
    QVERIFY(Button("m_disconnectButton")->isEnabled());

    // Nothing is waited for after this click: the disconnect, the row and the buttons must be done
    // when click() returns.
    Button("m_disconnectButton")->click();
    QVERIFY(!Connected(1));
    QVERIFY(!m_win->LastOpFailed());
    QCOMPARE(row->toolTip(0), QString("Disconnected"));
    QVERIFY(SameIcon(row->icon(0), ":/images/Delete.png"));
    QVERIFY(Button("m_connectButton")->isEnabled());
    QVERIFY(!Button("m_disconnectButton")->isEnabled());
}

void TestControllerList::readRunsOneReadOnTheWire_data()
{
    QTest::addColumn<int>("slot");
    QTest::newRow("text family") << 1;
    QTest::newRow("binary family") << 2;
}

void TestControllerList::readRunsOneReadOnTheWire()
{
    QFETCH(int, slot);
    CSimulatorProcess* sim = slot == 1 ? m_pelkx : m_drav2;
    QVERIFY(m_win->Connect(A(slot)));

    // For the text family just the lines starting with R count, so other traffic does not disturb
    // the comparison. For the binary family the whole command list is taken.
    const auto reads = [&]() {
        return slot == 1 ? QStringList{SimTextLines(*sim).filter(QRegularExpression("^R"))}
                         : SimBinaryCommands(*sim);
    };
    // One read of the window is a single RA line in the text family but two read commands in the
    // binary family. The lists are compared whole, so a repeated read would fail the test.
    const QStringList expected = slot == 1 ? QStringList{"RA"} : QStringList{"read", "read"};

    QVERIFY(SimClearReceived(*sim));
    Button("m_readButton")->click();
    // The click only starts the chain; its further steps need the event loop, which runs while
    // WaitChainEnd waits.
    QVERIFY(m_win->ChainRunning());
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY(!m_win->LastOpFailed());
    QCOMPARE(reads(), expected);

    // F5 reads the selected controller too.
    QVERIFY(SimClearReceived(*sim));
    // The key goes to the window itself, not to the button, so this checks the shortcut.
    QTest::keyClick(&m_win->Window(), Qt::Key_F5);
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY(!m_win->LastOpFailed());
    QCOMPARE(reads(), expected);
}

void TestControllerList::autoDetectReadsTheLighthead()
{
    QVERIFY(m_win->Connect(A(1)));
    QPushButton* detect = Button("m_detectDidButton");
    QVERIFY(detect->isEnabled());
    QVERIFY(SimClearReceived(*m_pelkx));
    detect->click();
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY(!m_win->LastOpFailed());
    // RL is the lighthead request, where a normal read sends RA. The exact list also shows that
    // the detection does not add a full read.
    QCOMPARE(SimTextLines(*m_pelkx).filter(QRegularExpression("^R")), QStringList{"RL"});
}

void TestControllerList::sendChainsOnTheWire_data()
{
    // The columns are the slot, the button to click, the expected order on the wire, and the
    // ending that follows kSendQuestionStart in the question.
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("wire");
    QTest::addColumn<QString>("question");
    // The newer generation saves in a step of its own.
    QTest::newRow("binary, send") << 2 << "m_sendButton" << QStringList{"write", "read", "read"}
                                  << "Send new params?\n";
    QTest::newRow("binary, send and save")
        << 2 << "m_sendAndSaveButton" << QStringList{"write", "save", "read", "read"}
        << "Send and save new params?\n";
    // The text family: its write, then one read.
    QTest::newRow("text, send and save") << 1 << "m_sendAndSaveButton" << QStringList{"write", "RA"}
                                         << "Send and save new params?\n";
}

void TestControllerList::sendChainsOnTheWire()
{
    QFETCH(int, slot);
    QFETCH(QString, button);
    QFETCH(QStringList, wire);
    QFETCH(QString, question);
    CSimulatorProcess* sim = slot == 1 ? m_pelkx : m_drav2;
    QVERIFY(m_win->Connect(A(slot)));
    QVERIFY(SimClearReceived(*sim));

    // Drops prompts left from earlier steps, so that the count of one below covers this click
    // alone.
    CUserPrompt::TakeShown();
    // The answer must be set before the click, because the question comes up while the click is
    // handled.
    CUserPrompt::PresetAnswer(QMessageBox::Yes);
    Button(button.toLatin1().constData())->click();
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY(!m_win->LastOpFailed());

    const QList<CUserPrompt::Shown> shown = CUserPrompt::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, QMessageBox::Question);
    QCOMPARE(shown[0].title, QString("KxLibClient"));
    QCOMPARE(shown[0].text, kSendQuestionStart + question);

    QStringList seen;
    if (slot == 2) {
        seen = SimBinaryCommands(*sim);
    } else {
        // Text lines: the write's parameter lines, then the read request.
        for (const QString& line : SimTextLines(*sim)) {
            // Folds the parameter lines into one "write": the first PM# line adds it and later
            // ones add nothing. Lines PM#0#2, another PM# line and RA thus become write, RA. A
            // second RA would be added and fail the comparison, and so would an RA ahead of the
            // write.
            if (line.startsWith("PM#") && !seen.contains("write"))
                seen << "write";
            else if (line == "RA")
                seen << line;
        }
    }
    QCOMPARE(seen, wire);
}

// Three sends on one connection: one declined, one with a mode picked in the window, and one while
// the mode box shows no item. Each part starts from the state the part before it left.
void TestControllerList::sendWritesWhatTheWindowHolds()
{
    QVERIFY(m_win->Connect(A(1)));
    IKxController ctrl = m_win->Selected();
    QComboBox* modes = ModeBox();

    // A declined question sends nothing.
    QVERIFY(SimClearReceived(*m_pelkx));
    CUserPrompt::PresetAnswer(QMessageBox::No);
    Button("m_sendAndSaveButton")->click();
    QVERIFY(!m_win->ChainRunning());
    QVERIFY(SimTextLines(*m_pelkx).isEmpty());

    // The mode chosen in the window reaches the device and comes back.
    const int continuous = modes->findData(int(RM_CONTINUOUS));
    QVERIFY(continuous >= 0);
    modes->setCurrentIndex(continuous);
    CUserPrompt::PresetAnswer(QMessageBox::Yes);
    Button("m_sendAndSaveButton")->click();
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY(!m_win->LastOpFailed());
    // The last number is the mode: 2 for continuous here, and 0 for off in the last part of this
    // test.
    QVERIFY(SimTextLines(*m_pelkx).contains("PM#0#2"));
    // Taken after the end of the chain, so the device has received the write and the window has
    // read it back.
    const QJsonObject device = SimState(*m_pelkx);
    QCOMPARE(device.value("mode").toInt(), 2);
    QCOMPARE(modes->currentData().toInt(), int(RM_CONTINUOUS));
    QCOMPARE(int(ctrl->GetRunningMode()), int(RM_CONTINUOUS));
    // The channel currents the device holds are those of the window's model.
    const QJsonArray channels = device.value("channels").toArray();
    // The model holds amperes and the device whole milliamperes: 0.5 in the model must be 500 on
    // the device. Rounding absorbs the floating point error of the multiplication.
    IKxPhysOutput outputs = ctrl->GetPhysOutput();
    QCOMPARE(channels.size(), outputs->GetCurrentOutputsCount());
    for (int i = 0; i < channels.size(); ++i)
        QCOMPARE(channels[i].toObject().value("ma").toInt(),
                 qRound(outputs->GetCurrentOutputParams(i)->GetValue() * 1000));

    // A mode that the controller does not offer shows no item; sending then
    // writes "off".
    QVERIFY(SimSet(*m_pelkx, {{"mode", 5}})); // internal trigger
    Button("m_readButton")->click();
    QVERIFY(m_win->WaitChainEnd());
    QCOMPARE(int(ctrl->GetRunningMode()), int(RM_INTERNAL_TRIGGER));
    QCOMPARE(modes->currentIndex(), -1);
    // Removes the traffic of the read, so that the line looked for below belongs to this send.
    QVERIFY(SimClearReceived(*m_pelkx));
    CUserPrompt::PresetAnswer(QMessageBox::Yes);
    Button("m_sendAndSaveButton")->click();
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY(SimTextLines(*m_pelkx).contains("PM#0#0"));
    QCOMPARE(int(ctrl->GetRunningMode()), int(RM_OFF));
    QCOMPARE(modes->currentData().toInt(), int(RM_OFF));
}

void TestControllerList::enableRules_data()
{
    QTest::addColumn<int>("slot"); // 0: nothing selected
    QTest::addColumn<bool>("connect");
    // find, set address, connect, disconnect, parameters page, lightheads
    // page, read, send, send && save, firmware update, mode box
    QTest::addColumn<QString>("enabled");
    // The final "-" means that the mode box is not checked while nothing is selected.
    QTest::newRow("nothing selected") << 0 << false << "1 0 0 0 0 0 0 0 0 0 -";
    // Read against the list above: find, set address and connect are enabled, disconnect is not,
    // the parameters page is, and everything after it is disabled.
    QTest::newRow("text family, not connected") << 1 << false << "1 1 1 0 1 0 0 0 0 0 0";
    QTest::newRow("text family, connected") << 1 << true << "1 0 0 1 1 1 1 0 1 1 1";
    // Differs from the connected text family in two places: the lightheads page is disabled, and
    // plain send is enabled.
    QTest::newRow("newer generation, connected") << 2 << true << "1 0 0 1 1 0 1 1 1 1 1";
    QTest::newRow("DRAVX reporting no lighthead") << 3 << true << "1 0 0 1 1 1 1 0 1 1 1";
}

// Builds a list of 1 and 0 in the order given in enableRules_data and compares it with the split
// row. A new control must be added at the same place in both.
void TestControllerList::enableRules()
{
    QFETCH(int, slot);
    QFETCH(bool, connect);
    QFETCH(QString, enabled);
    if (slot > 0) {
        if (connect)
            QVERIFY(m_win->Connect(A(slot)));
        else
            QVERIFY(m_win->Select(A(slot)));
    }
    const QStringList expected = enabled.split(' ');
    const QStringList buttons = {"m_findButton", "m_setIpButton", "m_connectButton",
                                 "m_disconnectButton"};
    QStringList shown;
    for (const QString& name : buttons)
        shown << (Button(name.toLatin1().constData())->isEnabled() ? "1" : "0");
    shown << (Tabs()->isTabEnabled(0) ? "1" : "0") << (Tabs()->isTabEnabled(1) ? "1" : "0");
    for (const char* name :
         {"m_readButton", "m_sendButton", "m_sendAndSaveButton", "m_firmwareUpdateButton"})
        shown << (Button(name)->isEnabled() ? "1" : "0");
    // A "-" in the row is copied over, so this entry then matches whatever the box shows.
    shown << (expected.last() == "-" ? "-" : ModeBox()->isEnabled() ? "1" : "0");
    QCOMPARE(shown, expected);
}

void TestControllerList::busyControllerDisablesItsButtons()
{
    // Controller 2 is connected second and so is the selected one, whose buttons the first half
    // checks. Controller 1 stays connected for the second half.
    QVERIFY(m_win->Connect(A(1)));
    QVERIFY(m_win->Connect(A(2)));
    // Answers that come a second late keep the chain running while the buttons are checked.
    QVERIFY(SimFault(*m_drav2, "late", {{"delay", 1.0}}));
    Button("m_readButton")->click();
    QVERIFY(m_win->ChainRunning());
    for (const char* name : {"m_readButton", "m_sendButton", "m_sendAndSaveButton",
                             "m_connectButton", "m_disconnectButton", "m_findButton"})
        QVERIFY2(!Button(name)->isEnabled(), name);
    QVERIFY(!Tabs()->isTabEnabled(0));
    // A firmware update ends with a search, which would drop the busy
    // controller: it is not offered while a chain runs.
    QVERIFY(!Button("m_firmwareUpdateButton")->isEnabled());

    // Another controller is not busy: its buttons are enabled, but for those
    // that end with a search. Its read is refused while the chain runs, which
    // goes on.
    QVERIFY(m_win->Select(A(1)));
    QVERIFY(!Button("m_findButton")->isEnabled());
    QVERIFY(!Button("m_firmwareUpdateButton")->isEnabled());
    QVERIFY(Button("m_readButton")->isEnabled());
    Button("m_readButton")->click();
    QVERIFY(m_win->LastOpFailed());
    QVERIFY(m_win->ChainRunning());

    // Selecting the busy controller again must disable its buttons again: the rule follows the
    // controller that the chain works on, not the last click.
    QVERIFY(m_win->Select(A(2)));
    QVERIFY(!Button("m_readButton")->isEnabled());
    QVERIFY(m_win->WaitChainEnd());
    // The refused read had marked the last operation as failed; the chain that now ends well
    // replaces that result.
    QVERIFY(!m_win->LastOpFailed());
    for (const char* name : {"m_readButton", "m_findButton", "m_firmwareUpdateButton"})
        QVERIFY2(Button(name)->isEnabled(), name);
}

void TestControllerList::overlappingConnectsLeaveTheLastConnected()
{
    // The first read of the binary controller takes a second; the text
    // controller is connected meanwhile.
    QVERIFY(SimFault(*m_drav2, "late", {{"delay", 1.0}}));
    QVERIFY(m_win->Select(A(2)));
    // Clicked directly, without waiting for the end of the chain, because the second connect has
    // to come while this one still reads.
    Button("m_connectButton")->click();
    QVERIFY(m_win->ChainRunning());
    // The connection already stands while the first read is still running, so the second connect
    // has something to end.
    QVERIFY(Connected(2));
    QVERIFY(m_win->Connect(A(1)));
    QVERIFY(!m_win->LastOpFailed());
    QVERIFY(Connected(1));
    // A connect that is overtaken before its first read is done ends disconnected, in the library
    // as well as in the row.
    QVERIFY(!Connected(2));
    QCOMPARE(m_win->Row(A(2))->toolTip(0), QString("Disconnected"));
    QCOMPARE(m_win->Row(A(1))->toolTip(0), QString("Connected"));
}

// Unlike in overlappingConnectsLeaveTheLastConnected, controller 2 has finished connecting here
// and is merely reading. It must therefore stay connected when the other connect takes over, and a
// later read must work.
void TestControllerList::takenOverChainLeavesItsControllerUsable()
{
    QVERIFY(m_win->Connect(A(2)));
    QVERIFY(SimFault(*m_drav2, "late", {{"delay", 0.6}}));
    Button("m_readButton")->click();
    QVERIFY(m_win->ChainRunning());
    // A connect takes the poll over from the running read.
    QVERIFY(m_win->Connect(A(1)));
    QVERIFY(Connected(2));
    QVERIFY(SimHeal(*m_drav2));
    // Longer than the delay of 0.6 s, so that the late answers have arrived before the next read
    // starts and cannot mix with its own.
    QTest::qWait(800); // the late answers of the read that was taken over

    QVERIFY(m_win->Select(A(2)));
    QVERIFY(Button("m_readButton")->isEnabled());
    QVERIFY(SimClearReceived(*m_drav2));
    Button("m_readButton")->click();
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY(!m_win->LastOpFailed());
    QCOMPARE(SimBinaryCommands(*m_drav2), (QStringList{"read", "read"}));
}

void TestControllerList::saveFollowsTheControllerOfTheChain()
{
    // Send && Save on the newer generation saves, also when another
    // controller (one without FSBL version) is selected while it writes.
    QVERIFY(m_win->Connect(A(2)));
    QVERIFY(SimClearReceived(*m_drav2));
    // Set after the connect, whose first read it would slow down. The half second leaves time to
    // change the selection before the write is answered.
    QVERIFY(SimFault(*m_drav2, "late", {{"delay", 0.5}}));
    CUserPrompt::PresetAnswer(QMessageBox::Yes);
    Button("m_sendAndSaveButton")->click();
    QVERIFY(m_win->ChainRunning());
    QVERIFY(m_win->Select(A(1)));
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY(!m_win->LastOpFailed());
    // The save must stand between the write and the reads. A chain that looked at the selected
    // controller, now number 1, when choosing its next step would leave it out.
    QCOMPARE(SimBinaryCommands(*m_drav2), (QStringList{"write", "save", "read", "read"}));
}

void TestControllerList::libraryDisconnectEventShowsDisconnected()
{
    QVERIFY(m_win->Connect(A(1)));
    QVERIFY(SimDrop(*m_pelkx));
    // The loss is noticed asynchronously, so the row is polled for up to 5 s while events are
    // handled. The checks after it need no wait of their own.
    QTRY_COMPARE_WITH_TIMEOUT(m_win->Row(A(1))->toolTip(0), QString("Disconnected"), 5000);
    QVERIFY(!Connected(1));
    QVERIFY(Button("m_connectButton")->isEnabled());
    QVERIFY(!Button("m_disconnectButton")->isEnabled());
}

void TestControllerList::staleDisconnectEventLeavesConnectedControllerAlone()
{
    QVERIFY(m_win->Connect(A(1)));
    IKxController ctrl = m_win->Selected();
    // Raises the disconnect signal by hand although the controller is connected. The window has to
    // ask the controller for its state: taking the event at its word would show the row as
    // disconnected.
    emit m_win->Bridge()->Disconnect(ctrl);
    QTest::qWait(100);
    QVERIFY(ctrl->IsConnected());
    QCOMPARE(m_win->Row(A(1))->toolTip(0), QString("Connected"));
    // Ends the connection in the regular way, so that the next connect starts anew and can fail.
    Button("m_disconnectButton")->click();
    QVERIFY(!Connected(1));

    // A failed connect queues a disconnect event; the controller connects
    // again before the event is handled.
    m_sims.Stop(m_pelkx);
    Button("m_connectButton")->click();
    QVERIFY(m_win->LastOpFailed());
    QVERIFY(!ctrl->IsConnected());
    StartPelkx();
    QVERIFY(m_win->Connect(A(1)));
    // Gives the queued event time to be handled; checking at once could pass before it has
    // arrived.
    QTest::qWait(200);
    QVERIFY(ctrl->IsConnected());
    QCOMPARE(m_win->Row(A(1))->toolTip(0), QString("Connected"));
}

void TestControllerList::lightheadPageOfDravxKeepsALoadedDefinition()
{
    // A DRAVX cannot detect its lighthead: its page offers the definition
    // file, and a read that finds no lighthead on the device keeps it.
    const QString file = m_dir.filePath("dravx.kxlib_did");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(LightheadFile("Head"));
    // Closed before the window opens the file, so that the content has been written out.
    out.close();

    QVERIFY(m_win->Connect(A(3)));
    IKxController ctrl = m_win->Selected();
    QVERIFY(!ctrl->IsLightheadAutoDetectable());
    QCOMPARE(ctrl->GetSignatureCount(), 0);
    QVERIFY(Tabs()->isTabEnabled(1));
    QVERIFY(Button("m_loadDidButton")->isEnabled());
    QVERIFY(!Button("m_detectDidButton")->isEnabled());

    // Empties the record first, so that the empty list after the click shows that this load
    // brought up no message.
    CUserPrompt::TakeShown();
    CUserPrompt::PresetFileName(file);
    Button("m_loadDidButton")->click();
    QVERIFY(CUserPrompt::TakeShown().isEmpty());
    QCOMPARE(ctrl->GetLightheadCount(), 1);
    // The lighthead and circuit are held across the read, to be compared with what the controller
    // returns afterwards.
    const IKxLighthead loaded = ctrl->GetLighthead(0);
    const IKxLightheadCircuit circuit = loaded->GetCircuit(0);
    QVERIFY(circuit);
    // 4 strings of 0.5 A continuous.
    QCOMPARE(circuit->GetDCCurrentRange()->GetMax(), 2.0);
    // The limits worked out from the file are noted before the read, which must leave them
    // unchanged.
    const double pulseMax = circuit->GetPulseCurrentRange()->GetMax();
    const double onTimeMax = circuit->GetOnTimeRange()->GetMax();
    // With a definition loaded from a file, the id label shows the model as well, hence the same
    // text twice.
    const auto shows = [this](const QString& vendor, const QString& model) {
        return m_win->Child<QLabel>("m_lightVendorLabel")->text() == vendor
               && m_win->Child<QLabel>("m_lightModelLabel")->text() == model
               && m_win->Child<QLabel>("m_lightIdLabel")->text() == model;
    };
    QVERIFY(shows("Vendor", "Head"));

    Button("m_readButton")->click();
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY(!m_win->LastOpFailed());
    QVERIFY(Tabs()->isTabEnabled(1));
    QCOMPARE(ctrl->GetLightheadCount(), 1);
    // Equal handles show that the read kept the very same objects and did not replace them with
    // new ones of equal content.
    QCOMPARE(ctrl->GetLighthead(0)->GetHandle(), loaded->GetHandle());
    QCOMPARE(ctrl->GetLighthead(0)->GetCircuit(0)->GetHandle(), circuit->GetHandle());
    QCOMPARE(circuit->GetDCCurrentRange()->GetMax(), 2.0);
    QCOMPARE(circuit->GetPulseCurrentRange()->GetMax(), pulseMax);
    QCOMPARE(circuit->GetOnTimeRange()->GetMax(), onTimeMax);
    QVERIFY(shows("Vendor", "Head"));

    // The device reports a lighthead: the next read shows the device's.
    QVERIFY(SimSet(*m_dravx, {{"signature_id", "2301020304050607"},
                              {"pages", kxtest::LightheadPages("Vendor A", "Head 1")}}));
    Button("m_readButton")->click();
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY(!m_win->LastOpFailed());
    QVERIFY(shows("Vendor A", "Head 1"));
    QCOMPARE(m_win->Child<QLabel>("m_lightUniqueId")->text(), QString("2301020304050607"));
    // Takes the lighthead off the simulated device again, since the simulator is shared with the
    // other tests.
    QVERIFY(SimSet(*m_dravx, {{"signature_id", QJsonValue()}}));
}

void TestControllerList::fileFailuresAreShown()
{
    const QString good = m_dir.filePath("good.kxlib_par");
    const QString garbage = m_dir.filePath("garbage.kxlib_par");
    QFile junk(garbage);
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // Breaks off in the middle of a tag, so the file exists and can be opened but is not valid
    // XML.
    junk.write("<kxlib_params version=\"1.0\"><trig");
    junk.close();
    const QString lighthead = m_dir.filePath("head.kxlib_did");
    QFile did(lighthead);
    QVERIFY(did.open(QIODevice::WriteOnly));
    did.write(LightheadFile("Head"));
    did.close();
    // The folder does not exist, so the file cannot be created and the save has to fail.
    const QString noFolder = m_dir.filePath("no-such-folder/x.kxlib_par");

    // Returns the titles of the warnings since the last call and empties the record, so each check
    // covers just the action before it. Prompts with another icon are dropped.
    const auto warnings = []() {
        QStringList titles;
        for (const CUserPrompt::Shown& s : CUserPrompt::TakeShown())
            if (s.icon == QMessageBox::Warning)
                titles << s.title;
        return titles;
    };
    // An empty name presets nothing, which stands for a dialog closed without a choice.
    const auto open = [this](const QString& file, const char* button) {
        if (!file.isEmpty())
            CUserPrompt::PresetFileName(file);
        Button(button)->click();
    };

    QVERIFY(m_win->Connect(A(1)));
    CUserPrompt::TakeShown();
    // The save must come first: it creates the file that the next step opens.
    open(good, "m_saveButton");
    QVERIFY(QFile::exists(good));
    QCOMPARE(warnings(), QStringList{});
    open(good, "m_openButton");
    QCOMPARE(warnings(), QStringList{});
    open(QString(), "m_openButton"); // dialog closed without a file
    QCOMPARE(warnings(), QStringList{});

    const QString openCaption = "Open KxLib parameter from file";
    const QString saveCaption = "Save KxLib parameter to file";
    open(m_dir.filePath("missing.kxlib_par"), "m_openButton");
    // The exact list asks for one warning, neither none nor a repeated one, with the title of the
    // dialog that failed.
    QCOMPARE(warnings(), QStringList{openCaption});
    open(garbage, "m_openButton");
    QCOMPARE(warnings(), QStringList{openCaption});
    open(noFolder, "m_saveButton");
    QCOMPARE(warnings(), QStringList{saveCaption});

    // Lighthead definitions: the text family reads its lighthead from the
    // device and refuses a file; the binary family takes it.
    const QString didCaption = "Open digital lighthead signature from file";
    CUserPrompt::PresetFileName(lighthead);
    // Called by name and not through the button: the lightheads page is disabled for the newer
    // binary generation, and a click on a disabled button does nothing. The slot must stay
    // invokable under this name, or invokeMethod returns false.
    QVERIFY(QMetaObject::invokeMethod(&m_win->Window(), "OnLoadLightheadDef"));
    QCOMPARE(warnings(), QStringList{didCaption});

    QVERIFY(m_win->Connect(A(2)));
    CUserPrompt::TakeShown();
    // The broken parameter file comes first, to show that the binary family refuses bad content
    // and not files as such; the valid definition after it is accepted.
    CUserPrompt::PresetFileName(garbage);
    QVERIFY(QMetaObject::invokeMethod(&m_win->Window(), "OnLoadLightheadDef"));
    QCOMPARE(warnings(), QStringList{didCaption});
    CUserPrompt::PresetFileName(lighthead);
    QVERIFY(QMetaObject::invokeMethod(&m_win->Window(), "OnLoadLightheadDef"));
    QCOMPARE(warnings(), QStringList{});
    QCOMPARE(m_win->Selected()->GetLightheadCount(), 1);
    QCOMPARE(m_win->Child<QLabel>("m_lightIdLabel")->text(), QString("Head"));
}

// Supplies main with an application object for the widgets. The moc file is included because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestControllerList)
#include "test_controller_list.moc"

// The trigger view against controllers the real library found on simulated
// devices: a text-family controller (two inputs, trigger-active states), a
// binary-family one with an FSBL version (two inputs, OUT times) and one with
// four inputs. The view is attached, read from the model, typed into and
// written back as the main window would, and the devices show what arrived.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "ViewTestSupport.h"
#include "views/TriggerWidget.h"
#include "window/KxLibClient.h"
#include "window/UserPrompt.h"

using namespace kxlib;
using namespace viewtest;

namespace {

// The widgets of one trigger input, found by their place in the grid.
struct Row
{
    // A pointer stays null when its grid cell holds no widget of that type, so callers check it
    // before use. The three OUT pointers are set for an input with a second grid row and are null
    // in the text-family layout.
    QCheckBox* enable = nullptr;
    QLabel* led = nullptr;
    QSpinBox* delay = nullptr;
    QSpinBox* on = nullptr;
    QSpinBox* off = nullptr;
    QLabel* frequency = nullptr;
    QPushButton* button = nullptr;
    QLabel* counter = nullptr;
    QCheckBox* active = nullptr;
    QLabel* out = nullptr;
    QSpinBox* delayOut = nullptr;
    QSpinBox* onOut = nullptr;

    // Letters of the enabled edit widgets, in a fixed order.
    QString Enabled(QWidget* view) const
    {
        // The letters follow the order of the array, not the grid, so the expected strings must be
        // written as e, d, o, f, D, O, b. A row with all but the off time and its button enabled
        // gives "edoDO".
        QString s;
        const std::pair<QWidget*, QChar> widgets[] = {{enable, 'e'}, {delay, 'd'},    {on, 'o'},
                                                      {off, 'f'},    {delayOut, 'D'}, {onOut, 'O'},
                                                      {button, 'b'}};
        // Null entries are skipped, which is how a row without OUT widgets gives "edo" under the
        // same rule. isEnabledTo(view) asks whether the widget would be enabled if the view were,
        // so a disabled main window does not change the letters.
        for (const auto& w : widgets)
            if (w.first != nullptr && w.first->isEnabledTo(view))
                s += w.second;
        return s;
    }
};

// Collects one input's widgets by grid position. It must be called again after an attach, because
// attaching builds the rows from scratch and the earlier pointers no longer belong to the view.
Row RowAt(QWidget* view, int index, bool fsbl)
{
    // Grid rows 0 and 1 are headers. With an FSBL version an input takes two grid rows, so index 1
    // is at row 4; without one it is at row 3.
    const int r = 2 + (fsbl ? 2 * index : index);
    Row row;
    row.enable = Cell<QCheckBox>(view, r, 0);
    row.led = Cell<QLabel>(view, r, 1);
    row.delay = Cell<QSpinBox>(view, r, 2);
    row.on = Cell<QSpinBox>(view, r, 3);
    row.off = Cell<QSpinBox>(view, r, 4);
    row.frequency = Cell<QLabel>(view, r, 5);
    row.button = Cell<QPushButton>(view, r, 6);
    row.counter = Cell<QLabel>(view, r, 7);
    row.active = Cell<QCheckBox>(view, r, 8);
    // The OUT widgets are on the grid row directly below the input's own, under the same delay and
    // on time columns.
    if (fsbl) {
        row.out = Cell<QLabel>(view, r + 1, 1);
        row.delayOut = Cell<QSpinBox>(view, r + 1, 2);
        row.onOut = Cell<QSpinBox>(view, r + 1, 3);
    }
    return row;
}

// Counts the labels anywhere below the view whose whole text equals the given one. With "OUT" this
// gives the number of inputs that have a second grid row.
int Labels(QWidget* view, const char* text)
{
    int n = 0;
    for (const QLabel* label : view->findChildren<QLabel*>())
        n += label->text() == QLatin1String(text) ? 1 : 0;
    return n;
}

// Binary-family image addresses of trigger input t.
int Delay(int t)
{
    // The address helpers each step by one 4-byte word, and their blocks are 16 bytes apart, so a
    // block has room for four inputs. t must be 0 to 3: Delay(3) is 132, but Delay(4) would be
    // 136, which is On(0).
    return 120 + 4 * t;
}
int On(int t)
{
    return 136 + 4 * t;
}
int Off(int t)
{
    return 152 + 4 * t;
}
int DelayOut(int t)
{
    return 168 + 4 * t;
}
int OnOut(int t)
{
    return 184 + 4 * t;
}
int Active(int t)
{
    // This block is directly below the delays: Active(0) is 104, the address that the start/stop
    // test expects in its "write 104" request, and Active(3) is 116.
    return 104 + 4 * t;
}

// Microsecond values that timesRoundTrip types in turn, starting over after the sixteenth. The
// largest, 999999, still fits the text family's upper limit of 1000000; small ones are raised
// there to the minimum of the box that gets them.
const QStringList kSweep = {"3",    "7",     "29",    "100",   "201",    "249",    "493", "1003",
                            "4567", "12345", "65000", "99999", "999999", "250001", "31",  "777"};

} // namespace

// The simulators and the three controllers last for the whole run, while every test function call
// gets a new view. What a test leaves in a device or model is therefore seen by later ones, so
// tests set the running mode and values they depend on, and edgeSelection puts back the edge it
// changed.
class TestTriggerView : public QObject
{
    Q_OBJECT
private slots:
    // These four slots are called by Qt Test by name: the first two once around the whole run, the
    // other two around every test function and every data row.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void layoutPerController_data();
    void layoutPerController();
    void attachingAnotherControllerRebuildsRows();
    void modeRules_data();
    void modeRules();
    void internalTriggerWritesOnlyTheFirstInput();
    void timesRoundTrip_data();
    void timesRoundTrip();
    void offTimeNotEditable_data();
    void offTimeNotEditable();
    void offTimeEditableRememberedPerController();
    void frequencyAndEventCounter_data();
    void frequencyAndEventCounter();
    void edgeSelection_data();
    void edgeSelection();
    void softwareTrigger_data();
    void softwareTrigger();
    void startStopFlipsOneActiveState_data();
    void startStopFlipsOneActiveState();
    void refusedActiveWriteIsNotWaited();
    void moreInputsThanRows();
    void failedPreconditionsDoNothing();

private:
    // "text" and "binary" select the first two controllers; any other name gives the four-input
    // one. Sim uses the same mapping, so one name always leads to a controller and its own device.
    IKxController Controller(const QString& name) const;
    CSimulatorProcess& Sim(const QString& name);
    // Writes the running mode to the model and the device, reads back, and
    // gives the view the mode as the main window does.
    void SetMode(const IKxController& c, _RunMode mode);
    // Detaches whatever the view holds and attaches c, keeping m_attached in step. Tests that call
    // ConnectModel or DisconnectModel themselves must update m_attached by hand.
    void Attach(const IKxController& c);
    // Sends what the view holds, as the main window's Send does.
    bool Send(const IKxController& c);
    // The number of software triggers the named device has recorded. Tests compare it with a count
    // taken earlier and do not rely on it starting at zero.
    int SoftwareTriggers(const QString& name);
    // The requests the device received, in order: text lines, or for the
    // binary family "trigger", "read <address>", "write <address>", "save".
    QStringList Requests(const QString& name);
    // Waits until the status read the view asked the main window for ended.
    void WaitForWindowChain(const IKxController& c);
    QString LastOperation() const;

    // Created in initTestCase and deleted in cleanupTestCase, before the library is shut down.
    // Every view is created with it as parent but deleted earlier, in cleanup.
    CKxLibClient* m_window = nullptr;
    CTriggerWidget* m_view = nullptr;
    // The controller m_view is attached to, or empty. cleanup disconnects exactly this one, and
    // DisconnectModel refuses a controller other than the attached one, so a stale value here
    // would end in a precondition warning.
    IKxController m_attached;
    CSimulatorProcess m_textSim;
    CSimulatorProcess m_binarySim;
    CSimulatorProcess m_binary4Sim;
    IKxController m_text;
    IKxController m_binary;
    IKxController m_binary4;
};

void TestTriggerView::initTestCase()
{
    // The window and the library come first, because the search further down needs the library
    // running and the views need the window as parent.
    m_window = NewWindowAndLibrary();
    QVERIFY(GetKxLibAPI());

    QVERIFY(StartText(m_textSim, UniqueLoopbackAddress(1), "00A0B1C2D311"));
    QVERIFY(StartBinary(m_binarySim, UniqueLoopbackAddress(2), "DRAV2", "001A2B3C4D11",
                        "001A2B3C4E11"));
    QVERIFY(StartBinary(m_binary4Sim, UniqueLoopbackAddress(3), "DRAV4", "001A2B3C4D12",
                        "001A2B3C4E12", {{"triggers", 4}, {"channels", 4}}));
    // value() gives an empty controller when fewer than three were found, so a failed search ends
    // at the checks below and not in an access past the end of the list. The three are taken in
    // the order the simulators were started.
    const QList<IKxController> found = FindAndReadAll(3);
    m_text = found.value(0);
    m_binary = found.value(1);
    m_binary4 = found.value(2);
    QVERIFY(m_text);
    QVERIFY(m_binary);
    QVERIFY(m_binary4);
    // These checks confirm that each handle is the controller its name promises. The tests derive
    // the grid layout from the name alone, two grid rows per input for anything but "text", so a
    // swapped order would make them look in the wrong cells.
    QVERIFY(m_text->GetFsblVersion().empty());
    QVERIFY(!m_binary->GetFsblVersion().empty());
    QCOMPARE(m_text->GetTiming()->GetTriggerInputCount(), 2);
    QCOMPARE(m_binary->GetTiming()->GetTriggerInputCount(), 2);
    QCOMPARE(m_binary4->GetTiming()->GetTriggerInputCount(), 4);
    // Needed by the start/stop test: with trigger-active states available, the row button in
    // External Trigger reads Start or Stop and not Fire.
    QVERIFY(m_text->GetTiming()->IsTriggerActiveAvailable());
    m_window->show();
}

void TestTriggerView::cleanupTestCase()
{
    // The window goes first, then the library, then the devices, so neither the window nor the
    // library is still running when its devices disappear.
    delete m_window;
    m_window = nullptr;
    ExitKxLibAPI();
    m_textSim.Stop();
    m_binarySim.Stop();
    m_binary4Sim.Stop();
}

void TestTriggerView::init()
{
    // Drops message boxes recorded by an earlier test, so that a later TakeShown returns just
    // those of the current one.
    CUserPrompt::Reset();
    m_view = new CTriggerWidget(m_window);
    m_view->show();
}

void TestTriggerView::cleanup()
{
    // Runs after a failed test too, so the view may be attached or not. It is disconnected before
    // it is deleted, and m_attached is emptied so that the next test starts without a model.
    if (m_attached)
        m_view->DisconnectModel(m_attached);
    m_attached = IKxController();
    delete m_view;
    m_view = nullptr;
}

IKxController TestTriggerView::Controller(const QString& name) const
{
    return name == "text" ? m_text : name == "binary" ? m_binary : m_binary4;
}

CSimulatorProcess& TestTriggerView::Sim(const QString& name)
{
    return name == "text" ? m_textSim : name == "binary" ? m_binarySim : m_binary4Sim;
}

void TestTriggerView::SetMode(const IKxController& c, _RunMode mode)
{
    // The copy is a handle to the same controller, which is why the mode set here can be read back
    // through c by the caller.
    IKxController ctrl = c;
    ctrl->SetRunningMode(mode);
    // TR_WRITE_PARAMS sends the model's other parameters along with the mode. A value a test has
    // put straight into the device before this call is overwritten by the model's and has to be
    // set again afterwards, as offTimeNotEditable does.
    QVERIFY(Run(ctrl, TR_WRITE_PARAMS));
    QVERIFY(Run(ctrl, TR_READ_ALL));
    // The mode is compared after the read, so it is the one the device reports. A failed check
    // leaves just this helper: the test is marked as failed, but its caller goes on.
    QCOMPARE(ctrl->GetRunningMode(), mode);
}

void TestTriggerView::Attach(const IKxController& c)
{
    // ConnectModel is refused while a model is attached, so the old one has to be released first,
    // even when the same controller is attached again.
    if (m_attached)
        m_view->DisconnectModel(m_attached);
    // Emptied before the attempt, so that a failed attach does not make cleanup disconnect a
    // controller the view never took.
    m_attached = IKxController();
    // The model as the device holds it now; then the main window's order:
    // attach, its mode selection calls the mode operations, then the read.
    QVERIFY(AttachViews({m_view}, c));
    m_attached = c;
}

bool TestTriggerView::Send(const IKxController& c)
{
    return SendViews({m_view}, c);
}

int TestTriggerView::SoftwareTriggers(const QString& name)
{
    return viewtest::SoftwareTriggers(Sim(name));
}

QStringList TestTriggerView::Requests(const QString& name)
{
    return viewtest::Requests(Sim(name));
}

void TestTriggerView::WaitForWindowChain(const IKxController& c)
{
    // The main window's progress bar serves as the sign that its operation is running. Twelve
    // seconds is the upper limit; the wait ends as soon as the bar is hidden, and the controller
    // must then be idle as well.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->findChild<QWidget*>("m_progressBar")->isVisible(), 12000);
    QCOMPARE(c->GetTransaction(), TR_NONE);
}

QString TestTriggerView::LastOperation() const
{
    // The text of the window's last-operation label. Tests look for "timeout" in it to tell a
    // failed operation from a completed one.
    return m_window->findChild<QLabel*>("m_lastOpTime")->text();
}

void TestTriggerView::layoutPerController_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("delayHeader");
    QTest::addColumn<QString>("onHeader");
    QTest::addColumn<QString>("offHeader");
    QTest::addColumn<int>("offMinimum");
    QTest::newRow("text family") << "text" << QString::fromUtf8("Delay Time\n2 - 1000000[µs]")
                                 << QString::fromUtf8("On Time\n1 - 1000000[µs]")
                                 << QString::fromUtf8("     Off Time\n200 - 1000000[µs]") << 200;
    // FSBL: the off time never goes below the minimum (0) plus 10 us.
    QTest::newRow("binary family") << "binary" << QString::fromUtf8("Delay Time\n3 - 60000000[µs]")
                                   << QString::fromUtf8("On Time\n1 - 60000000[µs]")
                                   << QString::fromUtf8("     Off Time\n10 - 60000000[µs]") << 10;
}

void TestTriggerView::layoutPerController()
{
    QFETCH(QString, name);
    QFETCH(QString, delayHeader);
    QFETCH(QString, onHeader);
    QFETCH(QString, offHeader);
    QFETCH(int, offMinimum);
    const IKxController c = Controller(name);
    const bool fsbl = name != "text";
    // The column heads contain the controller's own ranges, so the model is read from the device
    // before the view is built from it.
    QVERIFY(Run(c, TR_READ_ALL));
    m_view->ConnectModel(c);
    // Set by hand because this test connects without Attach: it wants to see the view between
    // ConnectModel and the first GetParamsFromModel, with no edge selected and the counters still
    // at zero.
    m_attached = c;

    // Header rows: edge selector, software trigger selector, column heads.
    QVERIFY(Cell<QLabel>(m_view, 0, 0) && Cell<QLabel>(m_view, 0, 0)->text() == "Trigger Edge");
    QComboBox* edge = Cell<QComboBox>(m_view, 0, 1);
    QVERIFY(edge && edge->isVisible());
    // Nothing is selected until the model has been read into the view; after GetParamsFromModel
    // below, the same box shows the positive edge.
    QCOMPARE(edge->currentIndex(), -1);
    QComboBox* sw = Cell<QComboBox>(m_view, 0, 4);
    QVERIFY(sw && sw->isVisible());
    QCOMPARE(sw->currentText(), QStringLiteral("Single Pulse"));
    QCOMPARE(Cell<QLabel>(m_view, 0, 3)->text(), QStringLiteral("Test SW Trigger"));
    QCOMPARE(Cell<QLabel>(m_view, 1, 0)->text(), QStringLiteral("Enable\nTriggers"));
    QCOMPARE(Cell<QLabel>(m_view, 1, 2)->text(), delayHeader);
    QCOMPARE(Cell<QLabel>(m_view, 1, 3)->text(), onHeader);
    QCOMPARE(m_view->findChild<QLabel*>("m_label3")->text(), offHeader);
    QVERIFY(m_view->findChild<QCheckBox*>("m_offTimeCB")->isVisible());
    QCOMPARE(Cell<QLabel>(m_view, 1, 5)->text(), QStringLiteral("Frequency\n[Hz]"));
    QCOMPARE(Cell<QLabel>(m_view, 1, 7)->text(), QStringLiteral("Event\nCounter"));
    QCOMPARE(Cell<QLabel>(m_view, 1, 8)->text(), QStringLiteral("Trigger\nStatus"));

    for (int i = 0; i < 2; ++i) {
        const Row row = RowAt(m_view, i, fsbl);
        QVERIFY(row.enable && row.delay && row.on && row.off && row.button && row.active);
        QCOMPARE(row.enable->text(), QStringLiteral("Trigger %1").arg(i + 1));
        QCOMPARE(row.led->text(), QStringLiteral("LED"));
        QCOMPARE(row.frequency->text(), QStringLiteral("0.0"));
        QCOMPARE(row.counter->text(), QStringLiteral("0"));
        QCOMPARE(row.button->text(), QStringLiteral("Fire"));
        QCOMPARE(row.button->size(), QSize(32, 23));
        // The index stored on the button is zero-based, while the texts beside it count from one:
        // index 0 belongs to "Trigger 1" and "Active 1".
        QCOMPARE(row.button->property("triggerIndex").toInt(), i);
        QCOMPARE(row.active->text(), QStringLiteral("Active %1").arg(i + 1));
        // The active box displays a state and is not an input. The state is changed with the row
        // button, as startStopFlipsOneActiveState shows.
        QVERIFY(!row.active->isEnabled());
        // Checks both directions: the OUT widgets must exist with an FSBL version and must be
        // absent without one.
        QCOMPARE(row.out != nullptr, fsbl);
        QCOMPARE(row.delayOut != nullptr, fsbl);
        QCOMPARE(row.onOut != nullptr, fsbl);
        if (fsbl)
            QCOMPARE(row.out->text(), QStringLiteral("OUT"));
    }
    // The first grid row after two inputs: 2 + 2 * 2 = 6 with OUT rows, 2 + 2 = 4 without. A check
    // box there would mean a third input row.
    QCOMPARE(Cell<QCheckBox>(m_view, fsbl ? 6 : 4, 0), static_cast<QCheckBox*>(nullptr));

    m_view->GetParamsFromModel(c);
    QCOMPARE(RowAt(m_view, 0, fsbl).off->minimum(), offMinimum);
    QCOMPARE(edge->currentData().toInt(), int(TE_POSITIVE));

    // Detached: no rows, every header widget hidden.
    m_view->DisconnectModel(c);
    // The view is already detached, so m_attached is emptied to keep cleanup from disconnecting a
    // second time.
    m_attached = IKxController();
    QCOMPARE(m_view->layout()->count(), 0);
    // The header widgets stay children of the view after they leave the layout, so an empty layout
    // alone does not prove that they are gone from the screen.
    for (QWidget* w : m_view->findChildren<QWidget*>())
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
}

void TestTriggerView::attachingAnotherControllerRebuildsRows()
{
    Attach(m_text);
    QVERIFY(RowAt(m_view, 1, false).enable);
    QCOMPARE(Labels(m_view, "OUT"), 0);
    Attach(m_binary4);
    QCOMPARE(Labels(m_view, "OUT"), 4);
    for (int i = 0; i < 4; ++i) {
        const Row row = RowAt(m_view, i, true);
        QVERIFY(row.enable && row.out && row.delayOut && row.onOut);
        QCOMPARE(row.enable->text(), QStringLiteral("Trigger %1").arg(i + 1));
    }
    // The row buttons are the view's only push buttons, so their number equals the number of
    // inputs. Rows left over from the text controller would make it six.
    QCOMPARE(m_view->findChildren<QPushButton*>().size(), 4);
    // The same controller again: rows from scratch, not added to the old ones.
    Attach(m_binary4);
    QCOMPARE(m_view->findChildren<QPushButton*>().size(), 4);
    Attach(m_text);
    QCOMPARE(m_view->findChildren<QPushButton*>().size(), 2);
    // Two inputs with delay, on and off time give six spin boxes. OUT boxes left from the
    // four-input controller would raise the number.
    QCOMPARE(m_view->findChildren<QSpinBox*>().size(), 6);
}

void TestTriggerView::modeRules_data()
{
    // Row 0 is enabled, row 1 disabled. Letters: e enable box, d delay, o on
    // time, f off time, D OUT delay, O OUT on time, b row button. The
    // controller itself is Off: the mode box alone makes no row button
    // pressable, since a press acts by the controller's running mode.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("swTrigger");
    QTest::addColumn<bool>("edge");
    QTest::addColumn<bool>("offEditableEnabled");
    QTest::addColumn<bool>("offEditableChecked");
    QTest::addColumn<QString>("row0");
    QTest::addColumn<QString>("row1");
    QTest::newRow("text off") << "text" << 0 << 1 << false << false << false << false << ""
                              << "";
    QTest::newRow("text external trigger")
        << "text" << 0 << 2 << false << true << true << false << "edo"
        << "e";
    QTest::newRow("text continuous") << "text" << 0 << 4 << false << false << false << false << ""
                                     << "";
    QTest::newRow("text software trigger")
        << "text" << 0 << 8 << true << false << true << false << "edo"
        << "e";
    QTest::newRow("text external switch")
        << "text" << 0 << 16 << false << false << false << false << "e"
        << "e";
    // In the text family Internal Trigger works on the first input alone, so row 1 loses even its
    // enable box. The off time is editable here and the box for it is ticked but locked.
    QTest::newRow("text internal trigger")
        << "text" << 0 << 64 << false << false << false << true << "edof"
        << "";
    // Mode 32 has no rule of its own in the view. The row first applies mode 2 and then expects
    // exactly the result of "text external trigger".
    QTest::newRow("text trigger changes nothing")
        << "text" << 2 << 32 << false << true << true << false << "edo"
        << "e";
    QTest::newRow("binary off") << "binary" << 0 << 1 << false << false << false << false << ""
                                << "";
    QTest::newRow("binary external trigger")
        << "binary" << 0 << 2 << false << true << true << false << "edoDO"
        << "e";
    QTest::newRow("binary continuous")
        << "binary" << 0 << 4 << false << false << false << false << ""
        << "";
    QTest::newRow("binary software trigger")
        << "binary" << 0 << 8 << true << false << true << false << "edoDO"
        << "e";
    // External Switch keeps the delay and the OUT delay editable in the binary family, where the
    // text family leaves just the enable box. The on times are locked in both.
    QTest::newRow("binary external switch")
        << "binary" << 0 << 16 << false << false << false << false << "edD"
        << "e";
    // Unlike in the text family, the second input keeps its enable box here; its times are locked
    // because the row itself is not enabled.
    QTest::newRow("binary internal trigger")
        << "binary" << 0 << 64 << false << false << false << true << "edofDO"
        << "e";
    // The same check as for the text family, starting from mode 8, so the expected state is that
    // of "binary software trigger".
    QTest::newRow("binary trigger changes nothing")
        << "binary" << 8 << 32 << true << false << true << false << "edoDO"
        << "e";
}

void TestTriggerView::modeRules()
{
    QFETCH(QString, name);
    QFETCH(int, before);
    QFETCH(int, mode);
    QFETCH(bool, swTrigger);
    QFETCH(bool, edge);
    QFETCH(bool, offEditableEnabled);
    QFETCH(bool, offEditableChecked);
    QFETCH(QString, row0);
    QFETCH(QString, row1);
    const bool fsbl = name != "text";
    // Off on the controller itself keeps b out of all expected strings, whatever mode the view is
    // given below.
    SetMode(Controller(name), RM_OFF);
    Attach(Controller(name));
    // The enable boxes are set before the mode is applied, because the expected letters depend on
    // both: a row that is not enabled keeps its enable box at most.
    RowAt(m_view, 0, fsbl).enable->setChecked(true);
    RowAt(m_view, 1, fsbl).enable->setChecked(false);
    // As the main window does on a change of its mode selector.
    if (before != 0) {
        m_view->SetEnableDisableTrg(before);
        m_view->UpdateTriggerState();
    }
    // The mode call comes first and UpdateTriggerState second, the same pair as for the earlier
    // mode above, so that the row buttons are settled before anything is compared.
    m_view->SetEnableDisableTrg(mode);
    m_view->UpdateTriggerState();

    // isEnabledTo(m_view) leaves the state of the main window out of the result, as Row::Enabled
    // does.
    QCOMPARE(m_view->findChild<QComboBox*>("m_swTriggerCB")->isEnabledTo(m_view), swTrigger);
    QCOMPARE(m_view->findChild<QComboBox*>("m_edgeCB")->isEnabledTo(m_view), edge);
    QCheckBox* offEditable = m_view->findChild<QCheckBox*>("m_offTimeCB");
    QCOMPARE(offEditable->isEnabledTo(m_view), offEditableEnabled);
    QCOMPARE(offEditable->isChecked(), offEditableChecked);
    QCOMPARE(RowAt(m_view, 0, fsbl).Enabled(m_view), row0);
    QCOMPARE(RowAt(m_view, 1, fsbl).Enabled(m_view), row1);
}

void TestTriggerView::internalTriggerWritesOnlyTheFirstInput()
{
    SetMode(m_text, RM_INTERNAL_TRIGGER);
    Attach(m_text);
    IKxTiming timing = m_text->GetTiming();
    // Taken before the view is touched, so the comparison at the end shows whether the second
    // input's delay in the model was left alone.
    const double secondDelay = timing->GetTriggerDelayTime(1)->GetValue();
    RowAt(m_view, 0, false).delay->setValue(1234);
    // setValue also works on a disabled box, so the view really holds 4321 for the second input.
    // That the model keeps its old delay shows that SetParamsToModel skips the input, not that the
    // edit was lost.
    RowAt(m_view, 1, false).delay->setValue(4321);
    m_view->SetParamsToModel(m_text);
    // The view counts in microseconds and the model in seconds: 1234 becomes 0.001234.
    QCOMPARE(timing->GetTriggerDelayTime(0)->GetValue(), 0.001234);
    QCOMPARE(timing->GetTriggerDelayTime(1)->GetValue(), secondDelay);
}

void TestTriggerView::timesRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("sends");
    QTest::newRow("text family") << "text" << 3;
    QTest::newRow("binary family") << "binary" << 2;
}

void TestTriggerView::timesRoundTrip()
{
    // Whole microseconds typed into the view reach the device as those very
    // numbers, read back unchanged, and a second send without edits changes
    // nothing: the time written for n us must come back as n through the
    // family's own conversion.
    QFETCH(QString, name);
    QFETCH(int, sends);
    const IKxController c = Controller(name);
    const bool fsbl = name != "text";
    SetMode(c, RM_EXTERNAL_TRIGGER);
    Attach(c);
    // Without this tick the off time would be sent as the range minimum and the typed values would
    // never reach the device.
    m_view->findChild<QCheckBox*>("m_offTimeCB")->setChecked(true);

    // Runs on across inputs and sends, so a box gets different values from one send to the next.
    // The text family uses 2 * 3 * 3 = 18 values and the binary family 2 * 5 * 2 = 20, so both
    // wrap round the sixteen in kSweep.
    int next = 0;
    for (int send = 0; send < sends; ++send) {
        // Typed values per input: delay, on, off, OUT delay, OUT on.
        QVector<QVector<int>> typed(2);
        for (int t = 0; t < 2; ++t) {
            const Row row = RowAt(m_view, t, fsbl);
            QVector<QSpinBox*> boxes = {row.delay, row.on, row.off};
            if (fsbl)
                boxes << row.delayOut << row.onOut;
            for (QSpinBox* box : boxes) {
                QVERIFY(box->isEnabled());
                int n = kSweep[next++ % kSweep.size()].toInt();
                // Raises a value below the box's range by the minimum, which keeps it odd enough
                // to tell apart from a clamped one. In the text family the off time 29 becomes
                // 229, not the bare minimum 200.
                if (n < box->minimum())
                    n += box->minimum();
                Type(box, QString::number(n));
                // Confirms that the box took the typed text as it stands. A value changed on entry
                // would otherwise look like a conversion error further on.
                QCOMPARE(box->value(), n);
                typed[t] << n;
            }
        }
        QVERIFY(Send(c));

        // Returns what the device holds for input t, in the order in which typed was filled:
        // delay, on, off, then OUT delay and OUT on. The order must match, since the two vectors
        // are compared whole.
        auto deviceTimes = [&](int t) {
            QVector<int> v;
            if (!fsbl) {
                const QJsonObject trigger =
                    SimState(m_textSim).value("triggers").toArray().at(t).toObject();
                v << trigger.value("delay").toInt() << trigger.value("on").toInt()
                  << trigger.value("off").toInt();
            } else {
                const QByteArray image = Image(Sim(name));
                v << int(U32(image, Delay(t))) << int(U32(image, On(t))) << int(U32(image, Off(t)))
                  << int(U32(image, DelayOut(t))) << int(U32(image, OnOut(t)));
            }
            return v;
        };
        for (int t = 0; t < 2; ++t)
            QCOMPARE(deviceTimes(t), typed[t]);

        // The read replaces the model's values with the device's, so the boxes compared below show
        // what came back through the conversion and not what was typed.
        QVERIFY(Run(c, TR_READ_ALL));
        m_view->GetParamsFromModel(c);
        for (int t = 0; t < 2; ++t) {
            const Row row = RowAt(m_view, t, fsbl);
            QVector<int> shown = {row.delay->value(), row.on->value(), row.off->value()};
            if (fsbl)
                shown << row.delayOut->value() << row.onOut->value();
            QCOMPARE(shown, typed[t]);
        }

        // Again without edits: the device keeps every value.
        QVERIFY(Send(c));
        // The values sent this time were converted to the model and back once already. A
        // conversion that rounds down would lose a microsecond here even if the first send was
        // right.
        for (int t = 0; t < 2; ++t)
            QCOMPARE(deviceTimes(t), typed[t]);
        QVERIFY(Run(c, TR_READ_ALL));
        m_view->GetParamsFromModel(c);
        // Index 2 is the off time in the order used for typed.
        QCOMPARE(RowAt(m_view, 1, fsbl).off->value(), typed[1][2]);
    }
}

void TestTriggerView::offTimeNotEditable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("deviceOff");
    QTest::addColumn<int>("shownOff");
    QTest::addColumn<int>("writtenOff");
    // Not editable: the off time written is the range minimum...
    QTest::newRow("text family") << "text" << 500 << 500 << 200;
    // ...and on a controller with an FSBL version never below the floor of
    // minimum + 10 us that the header and the spin box show.
    QTest::newRow("binary family") << "binary" << 3 << 10 << 10;
}

void TestTriggerView::offTimeNotEditable()
{
    QFETCH(QString, name);
    QFETCH(int, deviceOff);
    QFETCH(int, shownOff);
    QFETCH(int, writtenOff);
    const IKxController c = Controller(name);
    const bool fsbl = name != "text";
    // Sets the first input's off time directly in the device, so that the value does not pass
    // through the view or its limits.
    if (fsbl)
        SetMemory(Sim(name), Off(0), "u32", deviceOff);
    else
        SetTextItem(m_textSim, "triggers", 0, {{"off", deviceOff}});
    SetMode(c, RM_EXTERNAL_TRIGGER);
    if (fsbl) // the write above sent the model's off time; the device gets its own back
        SetMemory(Sim(name), Off(0), "u32", deviceOff);
    else
        SetTextItem(m_textSim, "triggers", 0, {{"off", deviceOff}});
    // Brings the value set in the device into the model; before this read the model still has the
    // off time that SetMode wrote.
    QVERIFY(Run(c, TR_READ_ALL));
    Attach(c);
    QCheckBox* editable = m_view->findChild<QCheckBox*>("m_offTimeCB");
    QVERIFY(!editable->isChecked());
    const Row row = RowAt(m_view, 0, fsbl);
    // In the binary family the device holds 3 but the box shows 10, its minimum. In the text
    // family 500 is within the range and is shown unchanged.
    QCOMPARE(row.off->value(), shownOff);
    QVERIFY(!row.off->isEnabled());

    // The value shown is not the one sent while the off time is locked: the text family shows 500
    // and writes 200.
    QVERIFY(Send(c));
    if (fsbl) {
        QCOMPARE(int(U32(Image(Sim(name)), Off(0))), writtenOff);
        // The second input was never given a special value, yet it must end at the same minimum:
        // the rule applies to both inputs.
        QCOMPARE(int(U32(Image(Sim(name)), Off(1))), writtenOff);
    } else {
        const QJsonArray triggers = SimState(m_textSim).value("triggers").toArray();
        QCOMPARE(triggers.at(0).toObject().value("off").toInt(), writtenOff);
        QCOMPARE(triggers.at(1).toObject().value("off").toInt(), writtenOff);
    }
}

void TestTriggerView::offTimeEditableRememberedPerController()
{
    // This pointer stays valid through the attaches below, because the header widgets belong to
    // the view and are not rebuilt with the rows. It ends with the view that is deleted later on.
    QCheckBox* editable = m_view->findChild<QCheckBox*>("m_offTimeCB");
    Attach(m_text);
    QVERIFY(!editable->isChecked()); // a newly seen serial number: not editable
    editable->setChecked(true);
    m_view->SetParamsToModel(m_text);

    Attach(m_binary);
    // The tick made for the text controller must not carry over to another one, and attaching that
    // controller must not erase it either, as the next attach checks.
    QVERIFY(!editable->isChecked());
    Attach(m_text);
    QVERIFY(editable->isChecked());
    // A mode change sets the box by its rule; the next read restores the
    // remembered state.
    m_view->SetEnableDisableTrg(RM_EXTERNAL_TRIGGER);
    // The box now shows the mode's rule while the remembered state is still ticked, so the two can
    // differ until the next GetParamsFromModel.
    QVERIFY(!editable->isChecked());
    m_view->GetParamsFromModel(m_text);
    QVERIFY(editable->isChecked());

    // The memory lives with the view only.
    m_view->DisconnectModel(m_text);
    m_attached = IKxController();
    delete m_view;
    // Replaces the view that init created; cleanup then deletes this one. The check box has to be
    // looked up again, since the earlier pointer went with the old view.
    m_view = new CTriggerWidget(m_window);
    Attach(m_text);
    QVERIFY(!m_view->findChild<QCheckBox*>("m_offTimeCB")->isChecked());
}

void TestTriggerView::frequencyAndEventCounter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<QString>("events");
    // The frequency is one over the sum of the three times: 2 + 1 + 200 = 203 us gives 4926.108
    // Hz, shown with two decimals.
    QTest::newRow("text family, 2 + 1 + 200 us") << "text"
                                                 << "4926.11"
                                                 << "7";
    // 100 + 500 + 400 = 1000 us gives exactly 1000 Hz, and the two decimals are still shown.
    QTest::newRow("binary family, 100 + 500 + 400 us") << "binary"
                                                       << "1000.00"
                                                       << "42";
}

void TestTriggerView::frequencyAndEventCounter()
{
    QFETCH(QString, name);
    QFETCH(QString, frequency);
    QFETCH(QString, events);
    const bool fsbl = name != "text";
    if (fsbl) {
        // The values go straight into the device's memory, so the view can have them from a read
        // alone. The word at 596 is the one expected in the event counter.
        for (const auto& v : {std::make_pair(Delay(0), 100), std::make_pair(On(0), 500),
                              std::make_pair(Off(0), 400), std::make_pair(596, 42)})
            SetMemory(Sim(name), v.first, "u32", v.second);
    } else {
        SetTextItem(m_textSim, "triggers", 0,
                    {{"delay", 2}, {"on", 1}, {"off", 200}, {"events", 7}});
    }
    const IKxController c = Controller(name);
    QVERIFY(Run(c, TR_READ_ALL));
    Attach(c);
    const Row row = RowAt(m_view, 0, fsbl);
    QCOMPARE(row.frequency->text(), frequency);
    QCOMPARE(row.counter->text(), events);
}

void TestTriggerView::edgeSelection_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("text family") << "text";
    QTest::newRow("binary family") << "binary";
}

void TestTriggerView::edgeSelection()
{
    QFETCH(QString, name);
    const IKxController c = Controller(name);
    SetMode(c, RM_EXTERNAL_TRIGGER);
    Attach(c);
    QComboBox* edge = m_view->findChild<QComboBox*>("m_edgeCB");
    QCOMPARE(edge->currentText(), QStringLiteral("Positive"));
    edge->setCurrentIndex(edge->findText("Negative"));
    QVERIFY(Send(c));
    // The families store the edge differently: the text device has 1 for the negative edge, the
    // binary one the value of TE_NEGATIVE at address 88.
    if (name == "text")
        QCOMPARE(SimState(m_textSim).value("edge").toInt(), 1);
    else
        QCOMPARE(U32(Image(Sim(name)), 88), quint32(TE_NEGATIVE));
    QVERIFY(Run(c, TR_READ_ALL));
    edge->setCurrentIndex(0);
    m_view->GetParamsFromModel(c);
    QCOMPARE(edge->currentText(), QStringLiteral("Negative"));
    // Puts the positive edge back in the device, since the check at the top of this test and the
    // one in layoutPerController expect it.
    edge->setCurrentIndex(edge->findText("Positive"));
    QVERIFY(Send(c));
}

void TestTriggerView::softwareTrigger_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("text family") << "text";
    QTest::newRow("binary family") << "binary";
}

void TestTriggerView::softwareTrigger()
{
    QFETCH(QString, name);
    const IKxController c = Controller(name);
    const bool fsbl = name != "text";
    SetMode(c, RM_SOFTWARE_TRIGGER);
    Attach(c);
    QComboBox* kind = m_view->findChild<QComboBox*>("m_swTriggerCB");
    QVERIFY(kind->isEnabled());
    // Empties the device's record of requests, so that the list checked below holds just what the
    // press caused and not the traffic of SetMode and Attach.
    SimClearReceived(Sim(name));
    const int before = SoftwareTriggers(name);

    // Single pulse: exactly one trigger per press, on the row's own input,
    // then one status read through the main window.
    QPushButton* second = RowAt(m_view, 1, fsbl).button;
    // The second row is used on purpose: its index 1 appears in the request, where a press that
    // fell back to the first input would show 0.
    QVERIFY(second->isEnabled());
    QTest::mouseClick(second, Qt::LeftButton);
    WaitForWindowChain(c);
    QVERIFY2(!LastOperation().contains("timeout"), qPrintable(LastOperation()));
    QTRY_COMPARE(SoftwareTriggers(name), before + 1);
    // Longer than the 100 ms between repeated triggers, so a repetition started by mistake would
    // raise the count before it is compared again.
    QTest::qWait(150);
    QCOMPARE(SoftwareTriggers(name), before + 1);
    const QStringList requests = Requests(name);
    const QString trigger = fsbl ? QStringLiteral("trigger") : QStringLiteral("XT#1");
    // A binary-family read fetches the parameter block, then the status block.
    const QString statusRead = fsbl ? QStringLiteral("read 512") : QStringLiteral("RT");
    QCOMPARE(requests.value(0), trigger);
    QCOMPARE(requests.count(trigger), 1);
    QCOMPARE(requests.count(statusRead), 1);
    // The trigger is at position 0, so any later position means that the status was read after it.
    // A missing status read would give -1 and fail as well.
    QVERIFY2(requests.indexOf(statusRead) > 0, qPrintable(requests.join(", ")));
    for (const QString& r : requests)
        QVERIFY2(r == trigger || r == statusRead || (fsbl ? r == "read 0" : r == "+" || r == "-"),
                 qPrintable(r));
    // The binary request carries one flag per input for four inputs, even on a controller with
    // two, so the press on the second row appears as 0, 1, 0, 0. The text device records the
    // input's index instead.
    if (fsbl) {
        const QJsonArray flags =
            SimCommand(Sim(name), "received").value("triggers").toArray().last().toArray();
        QCOMPARE(flags, (QJsonArray{0, 1, 0, 0}));
    } else {
        QCOMPARE(SimState(m_textSim).value("sw_triggers").toArray().last().toInt(), 1);
    }

    // Repeated: a trigger every 100 ms while the box is open, the window
    // disabled meanwhile.
    kind->setCurrentIndex(kind->findText("Repeated 10Hz"));
    bool windowDisabled = false;
    // The click below does not return until the message box closes, so the window's state has to
    // be sampled from a timer. 500 ms falls in the middle of the 1000 ms the box stays open.
    QTimer::singleShot(500, this, [&]() { windowDisabled = !m_window->isEnabled(); });
    // Must come before the click, since the click opens the box and returns only when it has
    // closed again.
    CUserPrompt::PresetOpenTime(1000);
    QElapsedTimer open;
    open.start();
    QTest::mouseClick(RowAt(m_view, 0, fsbl).button, Qt::LeftButton);
    // Taken right after the click returns, before the wait for the status read, because the number
    // of triggers is judged against this time: about ten for 1000 ms.
    const qint64 ms = open.elapsed();
    WaitForWindowChain(c);
    QTest::qWait(100);
    // Subtracts the trigger of the single press above, which came after before was counted.
    const int fired = SoftwareTriggers(name) - before - 1;
    QVERIFY2(viewtest::TenHertzCount(fired, ms),
             qPrintable(QStringLiteral("%1 triggers in %2 ms").arg(fired).arg(ms)));
    QVERIFY(windowDisabled);
    QVERIFY(m_window->isEnabled());
    const QList<CUserPrompt::Shown> shown = CUserPrompt::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, QMessageBox::Information);
    QCOMPARE(shown[0].title, QStringLiteral("KxLibClient"));
    QCOMPARE(shown[0].text,
             QStringLiteral("Repeated software triggering started.\nPress OK to cancel."));
    // Closing the box stops the triggers.
    const int after = SoftwareTriggers(name);
    // Three intervals of 100 ms, enough for a timer that was still running to show in the count.
    QTest::qWait(300);
    QCOMPARE(SoftwareTriggers(name), after);
}

void TestTriggerView::startStopFlipsOneActiveState_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("text family") << "text";
    QTest::newRow("binary family") << "binary";
}

void TestTriggerView::startStopFlipsOneActiveState()
{
    QFETCH(QString, name);
    const IKxController c = Controller(name);
    const bool fsbl = name != "text";
    SetMode(c, RM_EXTERNAL_TRIGGER);
    Attach(c);
    IKxTiming timing = Controller(name)->GetTiming();
    // Asks the device itself and not the model: the binary family keeps a word per input that is 1
    // when active, the text family bit 2 of the input's flags.
    auto deviceActive = [&](int t) {
        if (fsbl)
            return U32(Image(Sim(name)), Active(t)) == 1;
        return (SimState(m_textSim)
                    .value("triggers")
                    .toArray()
                    .at(t)
                    .toObject()
                    .value("flags")
                    .toInt()
                & 2)
               != 0;
    };

    // Two presses cover both directions, whichever state the device starts in, and leave it as it
    // was found.
    for (int press = 0; press < 2; ++press) {
        // Both states are noted before the press: the first must flip, the second must stay, in
        // the model and in the device.
        const bool active0 = timing->GetTriggerActive(0) == TM_ENABLED;
        const bool active1 = timing->GetTriggerActive(1) == TM_ENABLED;
        QPushButton* button = RowAt(m_view, 0, fsbl).button;
        QCOMPARE(button->text(), active0 ? QStringLiteral("Stop") : QStringLiteral("Start"));
        QVERIFY(button->isEnabled());
        SimClearReceived(Sim(name));
        QTest::mouseClick(button, Qt::LeftButton);
        // The write went out before the press returned; the status read
        // follows through the main window.
        const QString write =
            fsbl ? QStringLiteral("write 104") : QStringLiteral("N#0#%1").arg(active0 ? 0 : 1);
        // Checked before any waiting, which is what shows that the write is finished inside the
        // press. The text request names the input and the new state, so "N#0#0" stops the first
        // input.
        QCOMPARE(Requests(name).count(write), 1);
        WaitForWindowChain(c);
        // A missing status read has index -1 and fails here too, since the write was found just
        // before.
        QVERIFY2(Requests(name).indexOf(fsbl ? "read 512" : "RT") > Requests(name).indexOf(write),
                 qPrintable(Requests(name).join(", ")));
        QCOMPARE(timing->GetTriggerActive(0) == TM_ENABLED, !active0);
        QCOMPARE(timing->GetTriggerActive(1) == TM_ENABLED, active1);
        QCOMPARE(deviceActive(0), !active0);
        QCOMPARE(deviceActive(1), active1);
        // Reads the model into the view once more, so that the active box is compared with the new
        // state.
        m_view->GetParamsFromModel(c);
        QCOMPARE(RowAt(m_view, 0, fsbl).active->isChecked(), !active0);
    }
}

void TestTriggerView::refusedActiveWriteIsNotWaited()
{
    // A read that the device leaves unanswered keeps the controller busy.
    // Start refuses the trigger-active write then; the view must not wait on
    // the read it did not start (which would block until the library's time
    // budget runs out and take the read's end from its owner).
    SetMode(m_binary, RM_EXTERNAL_TRIGGER);
    Attach(m_binary);
    IKxTiming timing = m_binary->GetTiming();
    const _TriggerMode before = timing->GetTriggerActive(0);
    const quint32 deviceBefore = U32(Image(m_binarySim), Active(0));
    // From here on the device does not answer, so the read started next stays open until it is
    // aborted.
    SimCommand(m_binarySim, "fault", {{"mode", "silent"}});
    QVERIFY(m_binary->BeginTransaction(TR_READ_ALL));

    QElapsedTimer press;
    press.start();
    QTest::mouseClick(RowAt(m_view, 0, true).button, Qt::LeftButton);
    // A second is far more than a refused start needs and far less than a wait for the unanswered
    // read would take.
    QVERIFY2(press.elapsed() < 1000, qPrintable(QString::number(press.elapsed())));
    // The read must still belong to whoever started it: the press neither finished nor replaced
    // it, and the model's active state is unchanged.
    QCOMPARE(m_binary->GetTransaction(), TR_READ_ALL);
    QCOMPARE(timing->GetTriggerActive(0), before);
    // Reported as failed: the status read that follows is refused as well,
    // and the main window shows the failure.
    QVERIFY2(LastOperation().endsWith("(timeout)"), qPrintable(LastOperation()));

    // The device answers again before the read is aborted, and the controller must be idle before
    // the test ends; otherwise later tests would find it busy.
    SimCommand(m_binarySim, "fault", {{"mode", "none"}});
    m_binary->AbortTransaction();
    QTRY_COMPARE(m_binary->GetTransaction(), TR_NONE);
    // Compares the device's own word, which shows that the refused write was not sent late, once
    // the controller became free.
    QCOMPARE(U32(Image(m_binarySim), Active(0)), deviceBefore);
}

void TestTriggerView::moreInputsThanRows()
{
    // The view reads and writes the controller it is given; one with more
    // inputs than the attached one has rows gets only the rows' inputs.
    Attach(m_text);
    // The view has the two rows of the text controller, while this one has inputs 0 to 3. Input 3
    // is the one to watch, as no row exists for it.
    IKxTiming timing = m_binary4->GetTiming();
    const double delay3 = timing->GetTriggerDelayTime(3)->GetValue();
    const _TriggerMode mode3 = timing->GetTriggerMode(3);
    // Read and write come as a pair without an edit between them, and neither may reach past the
    // two rows or add new ones.
    m_view->GetParamsFromModel(m_binary4);
    m_view->SetParamsToModel(m_binary4);
    QCOMPARE(timing->GetTriggerDelayTime(3)->GetValue(), delay3);
    QCOMPARE(timing->GetTriggerMode(3), mode3);
    QCOMPARE(m_view->findChildren<QPushButton*>().size(), 2);
}

void TestTriggerView::failedPreconditionsDoNothing()
{
    // Each expected warning is announced before the call that prints it. The test fails if the
    // warning does not come, so the announcements also prove that the precondition was checked.
    QTest::ignoreMessage(QtWarningMsg,
                         "CTriggerWidget::ConnectModel: precondition failed: model != NULL");
    m_view->ConnectModel(IKxController());
    QCOMPARE(m_view->layout()->count(), 0);
    QTest::ignoreMessage(
        QtWarningMsg, "CTriggerWidget::GetParamsFromModel: precondition failed: m_model != NULL");
    m_view->GetParamsFromModel(m_text);
    QTest::ignoreMessage(QtWarningMsg,
                         "CTriggerWidget::SetParamsToModel: precondition failed: m_model != NULL");
    m_view->SetParamsToModel(m_text);
    m_view->UpdateTriggerState();
    // Counted before the slots are called without a model, and compared at the very end, so a
    // trigger sent by any of the calls in between would show.
    const int triggers = SoftwareTriggers("text");
    QTest::ignoreMessage(
        QtWarningMsg,
        "CTriggerWidget::OnSoftwareTriggerTimer: precondition failed: m_model != NULL");
    m_view->OnSoftwareTriggerTimer();
    QTest::ignoreMessage(QtWarningMsg,
                         "CTriggerWidget::OnTriggerButton: precondition failed: m_model != NULL");
    m_view->OnTriggerButton();

    Attach(m_text);
    // From here on a model is attached. The number of layout items is the measure that the refused
    // calls below leave the rows as they are.
    const int cells = m_view->layout()->count();
    QTest::ignoreMessage(QtWarningMsg,
                         "CTriggerWidget::ConnectModel: precondition failed: m_model == NULL");
    // A second connect is refused rather than replacing the first. The binary controller would
    // have brought OUT rows, so their absence shows that the text layout is still in place.
    m_view->ConnectModel(m_binary);
    QCOMPARE(m_view->layout()->count(), cells);
    QCOMPARE(Labels(m_view, "OUT"), 0);
    QTest::ignoreMessage(QtWarningMsg,
                         "CTriggerWidget::DisconnectModel: precondition failed: m_model == model");
    // Both refused disconnects leave the text controller attached, so m_attached is still right
    // and cleanup can release it.
    m_view->DisconnectModel(m_binary);
    QTest::ignoreMessage(QtWarningMsg,
                         "CTriggerWidget::DisconnectModel: precondition failed: model != NULL");
    m_view->DisconnectModel(IKxController());
    QCOMPARE(m_view->layout()->count(), cells);
    // A row button slot called without a button does nothing.
    SetMode(m_text, RM_SOFTWARE_TRIGGER);
    // In Software Trigger a real press would fire. Called directly the slot has no sending button
    // to take an input index from, so the count must not change.
    m_view->OnTriggerButton();
    QCOMPARE(SoftwareTriggers("text"), triggers);
}

// Supplies the main function with a QApplication, which the widgets need, and runs the slots of
// the class.
QTEST_MAIN(TestTriggerView)
#include "test_trigger_view.moc"

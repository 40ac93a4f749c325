// An operation on one controller leaves every other controller alone. While
// controller A's chain runs slowly, B's refused requests, C's failed connect
// and B's disconnect are timed and shown on their own: A stays connected and
// listed and its chain ends with its own duration. No search can drop A
// meanwhile. Values typed into B's views survive A's chain end and events of
// other controllers, and Send && Save sends what was typed. B's Start/Stop
// shows what it wrote though A's chain refuses B's status read, and a connect
// of B whose first read is refused ends disconnected at once. After a refused
// send, B's row buttons act by the mode it wrote into its model.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

#include "support/ClientSimulators.h"
#include "support/ClientWindow.h"
#include "views/ChannelsWidget.h"
#include "views/TriggerWidget.h"
#include "views/ViewTestSupport.h"
#include "window/UserPrompt.h"

using namespace kxlib;
using namespace kxtest;

namespace {

QString A(int slot)
{
    return CClientSimulators::Address(slot);
}

// Slots: A answers late, B answers at once, C is listed but gone.
const int kSlow = 1;
const int kOther = 2;
const int kGone = 3;

} // namespace

class TestOtherControllersAlone : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void runningChainKeepsItsClockAndConnection_data();
    void runningChainKeepsItsClockAndConnection();
    void noSearchWhileAChainRuns();
    void typedValuesSurviveOtherControllers_data();
    void typedValuesSurviveOtherControllers();
    void startStopShowsWhatItWrote_data();
    void startStopShowsWhatItWrote();
    void connectWithRefusedFirstReadEndsDisconnected();
    void refusedSendButtonsFollowTheWrittenMode();

private:
    QPushButton* Button(const char* name) const { return m_win->Child<QPushButton>(name); }
    bool Press(int slot, const char* button) { return m_win->Press(A(slot), button); }
    // Starts a chain of the slow controller A: "connect", "read" or "send".
    bool StartSlowChain(const QString& chain);
    // Waits for the running chain to end; `lastSeen` is the latest time of
    // `clock` at which it was still seen running.
    bool WaitChainEnd(const QElapsedTimer& clock, qint64& lastSeen);
    // B's device listens on its trigger input 1.
    bool OtherListens();
    // Puts B's device in `mode` (its protocol number) with trigger input 1
    // enabled and listening, and reads B into the views.
    bool ReadOtherWithInput1Listening(int mode);
    // Trigger 1's row button; a selection rebuilds the rows, so it is looked
    // up anew on each call.
    QPushButton* Trigger1Button() const;

    // The library's budget of one request, as the test found it.
    double m_operationTimeout = 0.0;

    CClientSimulators m_sims;
    CSimulatorProcess* m_slow = nullptr;
    CSimulatorProcess* m_other = nullptr;
    IKxController m_slowCtrl;
    std::unique_ptr<CClientWindow> m_win;
};

void TestOtherControllersAlone::initTestCase()
{
    m_slow = m_sims.StartBinary(kSlow, "DRAV2");
    m_other = m_sims.StartText(kOther, "PELKX");
    CSimulatorProcess* gone = m_sims.StartText(kGone, "PELKX");
    QVERIFY(m_slow && m_other && gone);
    m_win.reset(new CClientWindow);
    QVERIFY(m_win->SearchRange(A(kSlow), A(kGone)));
    for (int slot : {kSlow, kOther, kGone})
        QVERIFY(m_win->Row(A(slot)));
    m_slowCtrl = m_win->Controller(A(kSlow));
    QVERIFY(GetKxLibAPI());
    m_operationTimeout = GetKxLibAPI()->GetOperationTimeout();
    // C stays listed, but a connect to it fails.
    m_sims.Stop(gone);
}

void TestOtherControllersAlone::init()
{
    // B as a case expects it: off, no current set.
    QVERIFY(
        SimSet(*m_other, {{"mode", 0}, {"channels", QJsonObject{{"0", QJsonObject{{"ma", 0}}}}}}));
    QVERIFY(m_win->Connect(A(kOther)));
    QVERIFY(SimClearReceived(*m_slow));
    QVERIFY(SimClearReceived(*m_other));
}

void TestOtherControllersAlone::cleanup()
{
    GetKxLibAPI()->SetOperationTimeout(m_operationTimeout);
    QVERIFY(SimHeal(*m_slow));
    QVERIFY(SimHeal(*m_other));
    QVERIFY(m_win->Settle({A(kSlow), A(kOther), A(kGone)}));
}

void TestOtherControllersAlone::cleanupTestCase()
{
    m_win.reset();
    m_sims.StopAll();
}

bool TestOtherControllersAlone::StartSlowChain(const QString& chain)
{
    if (chain != "connect" && !m_win->Connect(A(kSlow)))
        return false;
    // Each answer comes 0.5 s late: a read takes two, a send three.
    if (!SimFault(*m_slow, "late", {{"delay", 0.5}}))
        return false;
    const char* button = chain == "connect" ? "m_connectButton"
                         : chain == "read"  ? "m_readButton"
                                            : "m_sendButton";
    return Press(kSlow, button) && m_win->ChainRunning();
}

bool TestOtherControllersAlone::WaitChainEnd(const QElapsedTimer& clock, qint64& lastSeen)
{
    return QTest::qWaitFor(
        [&]() {
            if (!m_win->ChainRunning())
                return true;
            lastSeen = clock.elapsed();
            return false;
        },
        12000);
}

bool TestOtherControllersAlone::OtherListens()
{
    // Bit 2 of a text-family trigger's flags: listening.
    const QJsonArray triggers = SimState(*m_other).value("triggers").toArray();
    return (triggers.at(0).toObject().value("flags").toInt() & 2) != 0;
}

bool TestOtherControllersAlone::ReadOtherWithInput1Listening(int mode)
{
    return SimSet(*m_other,
                  {{"mode", mode},
                   {"triggers", QJsonObject{{"0", QJsonObject{{"enable", 1}, {"flags", 3}}}}}})
           && Press(kOther, "m_readButton") && m_win->WaitChainEnd();
}

QPushButton* TestOtherControllersAlone::Trigger1Button() const
{
    CTriggerWidget* view = m_win->Window().findChild<CTriggerWidget*>();
    return view ? viewtest::Cell<QPushButton>(view, 2, 6) : nullptr;
}

void TestOtherControllersAlone::runningChainKeepsItsClockAndConnection_data()
{
    QTest::addColumn<QString>("chain");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("otherFails");
    for (const char* chain : {"connect", "read", "send"}) {
        const QString c = QString::fromLatin1(chain);
        QTest::newRow(qPrintable(c + ", refused read")) << c << "read" << true;
        QTest::newRow(qPrintable(c + ", refused send and save")) << c << "send and save" << true;
        QTest::newRow(qPrintable(c + ", failed connect")) << c << "connect" << true;
        QTest::newRow(qPrintable(c + ", disconnect")) << c << "disconnect" << false;
    }
}

void TestOtherControllersAlone::runningChainKeepsItsClockAndConnection()
{
    QFETCH(QString, chain);
    QFETCH(QString, other);
    QFETCH(bool, otherFails);

    QVERIFY(StartSlowChain(chain));
    // The chain started during the press: it has run at least as long as
    // this clock when it ends.
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(300);

    // The other operation, timed and shown on its own at once.
    QTreeWidgetItem* rowBefore = m_win->Row(A(kSlow));
    if (other == "read")
        QVERIFY(Press(kOther, "m_readButton"));
    else if (other == "send and save")
        QVERIFY(Press(kOther, "m_sendAndSaveButton"));
    else if (other == "connect")
        QVERIFY(Press(kGone, "m_connectButton"));
    else
        QVERIFY(Press(kOther, "m_disconnectButton"));
    QCOMPARE(m_win->LastOpFailed(), otherFails);
    const int otherShown = m_win->LastOpText().section(' ', 0, 0).toInt();
    QVERIFY2(otherShown < 250, qPrintable(m_win->LastOpText()));
    QVERIFY(m_win->ChainRunning());
    QVERIFY(m_slowCtrl->IsConnected());

    qint64 lastSeen = 0;
    QVERIFY(WaitChainEnd(clock, lastSeen));
    QVERIFY2(!m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
    const int shown = m_win->LastOpText().section(' ', 0, 0).toInt();
    QVERIFY2(
        shown >= lastSeen,
        qPrintable(
            QStringLiteral("%1 shown, ran at least %2 ms").arg(m_win->LastOpText()).arg(lastSeen)));
    // A is still connected and listed in its own row.
    QVERIFY(m_slowCtrl->IsConnected());
    QCOMPARE(m_win->Row(A(kSlow)), rowBefore);
    QCOMPARE(m_win->Controller(A(kSlow)), m_slowCtrl);
    // Nothing of the refused requests reached B; B's disconnect stays.
    const QStringList lines = SimTextLines(*m_other);
    QVERIFY2(lines.isEmpty(), qPrintable(lines.join(", ")));
    QCOMPARE(m_win->Controller(A(kOther))->IsConnected(), other != "disconnect");
    QVERIFY(!m_win->Controller(A(kGone))->IsConnected());
}

void TestOtherControllersAlone::noSearchWhileAChainRuns()
{
    QVERIFY(StartSlowChain("read"));
    // Neither Find nor a tool that ends with a search is offered, whichever
    // controller is selected: the search would drop A.
    for (int slot : {kSlow, kOther, kGone}) {
        QVERIFY(m_win->Select(A(slot)));
        QVERIFY2(!Button("m_findButton")->isEnabled(), qPrintable(A(slot)));
        QVERIFY2(!Button("m_setIpButton")->isEnabled(), qPrintable(A(slot)));
        QVERIFY2(!Button("m_firmwareUpdateButton")->isEnabled(), qPrintable(A(slot)));
    }
    // A search asked for anyway (as an address dialog or a firmware update
    // ends) does not run.
    m_win->Window().FindAllControllers(true);
    QVERIFY(m_win->ChainRunning());
    QCOMPARE(m_win->Controller(A(kSlow)), m_slowCtrl);

    QVERIFY(m_win->WaitChainEnd());
    QVERIFY2(!m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
    QVERIFY(m_slowCtrl->IsConnected());
    QCOMPARE(m_win->Controller(A(kSlow)), m_slowCtrl);
    // Offered again once the chain has ended.
    QVERIFY(Button("m_findButton")->isEnabled());
    QVERIFY(m_win->Select(A(kOther)));
    QVERIFY(Button("m_findButton")->isEnabled());
    QVERIFY(Button("m_firmwareUpdateButton")->isEnabled());
    QVERIFY(m_win->Select(A(kGone)));
    QVERIFY(Button("m_setIpButton")->isEnabled());
}

void TestOtherControllersAlone::typedValuesSurviveOtherControllers_data()
{
    QTest::addColumn<QString>("event");
    QTest::newRow("A's chain ends") << "chain end";
    QTest::newRow("A's chain ends while the question is open") << "chain end, question open";
    QTest::newRow("disconnect event of another controller") << "disconnect event";
}

void TestOtherControllersAlone::typedValuesSurviveOtherControllers()
{
    QFETCH(QString, event);
    QVERIFY(StartSlowChain("read"));

    // B's views, edited and not sent.
    QVERIFY(m_win->Select(A(kOther)));
    QComboBox* modes = m_win->Child<QComboBox>("m_modeCB");
    CChannelsWidget* channels = m_win->Window().findChild<CChannelsWidget*>();
    QDoubleSpinBox* current = viewtest::Cell<QDoubleSpinBox>(channels, 1, 1);
    QVERIFY(modes && current);
    const int continuous = modes->findData(int(RM_CONTINUOUS));
    QVERIFY(continuous >= 0 && modes->currentIndex() != continuous);
    modes->setCurrentIndex(continuous);
    QVERIFY(current->isEnabled() && current->text() != "321");
    viewtest::Type(current, "321");
    QCOMPARE(current->text(), QStringLiteral("321"));

    if (event == "chain end") {
        QVERIFY(m_win->WaitChainEnd());
    } else if (event == "disconnect event") {
        // Handled at once, while A's chain still runs.
        emit m_win->Bridge()->Disconnect(m_win->Controller(A(kGone)));
        QVERIFY(m_win->ChainRunning());
    }
    if (event != "chain end, question open") {
        QCOMPARE(modes->currentIndex(), continuous);
        QCOMPARE(current->text(), QStringLiteral("321"));
    }
    QVERIFY(m_win->ChainRunning() || event == "chain end");
    if (event == "disconnect event")
        QVERIFY(m_win->WaitChainEnd());

    // Send && Save sends what was typed; with the question left open, A's
    // chain ends behind it.
    QCOMPARE(m_win->Selected(), m_win->Controller(A(kOther)));
    QVERIFY(Button("m_sendAndSaveButton")->isEnabled());
    CUserPrompt::PresetAnswer(QMessageBox::Yes);
    if (event == "chain end, question open")
        CUserPrompt::PresetOpenTime(1500);
    Button("m_sendAndSaveButton")->click();
    QVERIFY(!m_win->ChainRunning() || m_win->WaitChainEnd());
    QVERIFY2(!m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
    const QJsonObject device = SimState(*m_other);
    QCOMPARE(device.value("channels").toArray().at(0).toObject().value("ma").toInt(), 321);
    QCOMPARE(m_win->Controller(A(kOther))->GetRunningMode(), RM_CONTINUOUS);
    QCOMPARE(modes->currentIndex(), continuous);
}

void TestOtherControllersAlone::startStopShowsWhatItWrote_data()
{
    QTest::addColumn<bool>("writeRefused");
    // B's status read after the write is refused, since A's chain is polled.
    QTest::newRow("write taken, status read refused") << false;
    // B does not answer: the write is refused too and the model keeps its state.
    QTest::newRow("write refused") << true;
}

void TestOtherControllersAlone::startStopShowsWhatItWrote()
{
    QFETCH(bool, writeRefused);
    // B in External Trigger, trigger 1 enabled and listening (a read shows
    // every enabled trigger as listening).
    QVERIFY(ReadOtherWithInput1Listening(1));
    // Trigger 1's row button and Active box; a selection rebuilds the rows.
    CTriggerWidget* view = m_win->Window().findChild<CTriggerWidget*>();
    QVERIFY(view);
    auto active = [view]() { return viewtest::Cell<QCheckBox>(view, 2, 8); };
    QVERIFY(Trigger1Button() && active());
    QCOMPARE(Trigger1Button()->text(), QStringLiteral("Stop"));
    // Stopped while nothing else runs: the status read shows "Start".
    QTest::mouseClick(Trigger1Button(), Qt::LeftButton);
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY2(!m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
    QVERIFY(!OtherListens());
    QCOMPARE(Trigger1Button()->text(), QStringLiteral("Start"));
    QVERIFY(!active()->isChecked());

    QVERIFY(StartSlowChain("read"));
    QVERIFY(m_win->Select(A(kOther)));
    QCOMPARE(Trigger1Button()->text(), QStringLiteral("Start"));
    QVERIFY(Trigger1Button()->isEnabled());
    if (writeRefused) {
        GetKxLibAPI()->SetOperationTimeout(1.0);
        QVERIFY(SimFault(*m_other, "silent"));
    }
    QTest::mouseClick(Trigger1Button(), Qt::LeftButton);
    // The status read was refused and shown as failed; A's chain runs on.
    QVERIFY2(m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
    QVERIFY(m_win->ChainRunning());
    const bool listens = !writeRefused;
    QCOMPARE(OtherListens(), listens);
    const QString shown = listens ? QStringLiteral("Stop") : QStringLiteral("Start");
    QCOMPARE(Trigger1Button()->text(), shown);
    QCOMPARE(active()->isChecked(), listens);

    QVERIFY(m_win->WaitChainEnd());
    QVERIFY2(!m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
    QCOMPARE(Trigger1Button()->text(), shown);
    QCOMPARE(active()->isChecked(), listens);

    // The next press writes the opposite of what is shown.
    QVERIFY(SimHeal(*m_other));
    GetKxLibAPI()->SetOperationTimeout(m_operationTimeout);
    QTest::mouseClick(Trigger1Button(), Qt::LeftButton);
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY2(!m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
    QCOMPARE(OtherListens(), !listens);
    QCOMPARE(Trigger1Button()->text(), listens ? QStringLiteral("Start") : QStringLiteral("Stop"));
    QCOMPARE(active()->isChecked(), !listens);
}

void TestOtherControllersAlone::connectWithRefusedFirstReadEndsDisconnected()
{
    // B's link opens, but B answers nothing: its first read is refused once
    // the library's budget of one second is spent.
    QVERIFY(Press(kOther, "m_disconnectButton"));
    IKxController other = m_win->Controller(A(kOther));
    QVERIFY(!other->IsConnected());
    QVERIFY(StartSlowChain("read"));
    QVERIFY(SimFault(*m_other, "silent"));
    GetKxLibAPI()->SetOperationTimeout(1.0);

    QVERIFY(Press(kOther, "m_connectButton"));
    // Disconnected at once and shown as failed, while A's chain runs on.
    QVERIFY2(m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
    QVERIFY(!other->IsConnected());
    QCOMPARE(m_win->Row(A(kOther))->toolTip(0), QStringLiteral("Disconnected"));
    QVERIFY(Button("m_connectButton")->isEnabled());
    QVERIFY(m_win->ChainRunning());

    // A's chain ends as its own, and B stays disconnected.
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY2(!m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
    QVERIFY(m_slowCtrl->IsConnected());
    QVERIFY(!other->IsConnected());
    QCOMPARE(m_win->Row(A(kOther))->toolTip(0), QStringLiteral("Disconnected"));
}

void TestOtherControllersAlone::refusedSendButtonsFollowTheWrittenMode()
{
    // B in Software Trigger, trigger 1 enabled and active: Fire.
    QVERIFY(ReadOtherWithInput1Listening(3));
    QVERIFY(Trigger1Button());
    QCOMPARE(Trigger1Button()->text(), QStringLiteral("Fire"));

    // External Trigger chosen and sent while A's chain runs: the send is
    // refused, but the model now holds the mode a press acts by.
    QVERIFY(StartSlowChain("read"));
    QVERIFY(m_win->Select(A(kOther)));
    QComboBox* modes = m_win->Child<QComboBox>("m_modeCB");
    modes->setCurrentIndex(modes->findData(int(RM_EXTERNAL_TRIGGER)));
    QVERIFY(Press(kOther, "m_sendAndSaveButton"));
    QVERIFY2(m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
    QCOMPARE(m_win->Controller(A(kOther))->GetRunningMode(), RM_EXTERNAL_TRIGGER);
    QCOMPARE(Trigger1Button()->text(), QStringLiteral("Stop"));
    QVERIFY(Trigger1Button()->isEnabled());

    // The press does what the button says: trigger 1 stops listening.
    QVERIFY(OtherListens());
    QTest::mouseClick(Trigger1Button(), Qt::LeftButton);
    QVERIFY(!OtherListens());
    QCOMPARE(Trigger1Button()->text(), QStringLiteral("Start"));
}

QTEST_MAIN(TestOtherControllersAlone)
#include "test_other_controllers_alone.moc"

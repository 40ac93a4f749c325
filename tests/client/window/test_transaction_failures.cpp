// Transaction chains that fail: a device that stops answering runs into the
// 10 s limit and is aborted, and reads again once it answers; a step of a
// chain that the library refuses ends the chain as failed at once. A request
// refused while another controller's chain runs leaves that chain as it was
// asked for; a chain that a connect takes over is reported as failed. A
// Start the device does not take is undone and reported as failed.
#include <QtTest>

#include <QPushButton>
#include <QRegularExpression>
#include <QThread>

#include <memory>

#include "support/ClientSimulators.h"
#include "support/ClientWindow.h"
#include "support/Timing.h"
#include "views/ViewTestSupport.h"
#include "window/UserPrompt.h"

using namespace kxlib;
using namespace kxtest;

class TestTransactionFailures : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void silentDeviceTimesOutAndReadsAgain();
    void refusedChainedStepFailsAtOnce();
    void refusedSendLeavesTheRunningSaveChoice_data();
    void refusedSendLeavesTheRunningSaveChoice();
    void takenOverChainIsReportedAsFailed_data();
    void takenOverChainIsReportedAsFailed();
    void reconnectTakingOverAfterFailedConnectStays();
    void startTheDeviceDidNotTakeIsUndone_data();
    void startTheDeviceDidNotTakeIsUndone();

private:
    QPushButton* Button(const char* name) const { return m_win->Child<QPushButton>(name); }
    bool Press(int slot, const char* button)
    {
        return m_win->Press(CClientSimulators::Address(slot), button);
    }

    CClientSimulators m_sims;
    CSimulatorProcess* m_binary = nullptr;  // slot 1
    CSimulatorProcess* m_text = nullptr;    // slot 2
    CSimulatorProcess* m_binary3 = nullptr; // slot 3, a second one that saves on its own
    std::unique_ptr<CClientWindow> m_win;
};

void TestTransactionFailures::initTestCase()
{
    m_binary = m_sims.StartBinary(1, "DRAV2");
    QVERIFY(m_binary);
    m_text = m_sims.StartText(2, "PELKX");
    QVERIFY(m_text);
    m_binary3 = m_sims.StartBinary(3, "DRAV2");
    QVERIFY(m_binary3);
    m_win.reset(new CClientWindow);
    QVERIFY(m_win->SearchRange(CClientSimulators::Address(1), CClientSimulators::Address(3)));
    QVERIFY(m_win->Row(CClientSimulators::Address(1)));
    QVERIFY(m_win->Row(CClientSimulators::Address(2)));
    QVERIFY(m_win->Row(CClientSimulators::Address(3)));
}

void TestTransactionFailures::cleanup()
{
    if (IKxLibAPI api = GetKxLibAPI())
        api->SetOperationTimeout(10.0);
    for (CSimulatorProcess* sim : {m_binary, m_text, m_binary3})
        if (sim && sim->IsRunning())
            SimHeal(*sim);
    QVERIFY(m_win->Settle({CClientSimulators::Address(1), CClientSimulators::Address(2),
                           CClientSimulators::Address(3)}));
}

void TestTransactionFailures::cleanupTestCase()
{
    m_win.reset();
    m_sims.StopAll();
}

void TestTransactionFailures::silentDeviceTimesOutAndReadsAgain()
{
    QVERIFY(m_win->Connect(CClientSimulators::Address(1)));
    IKxController ctrl = m_win->Selected();
    QVERIFY(SimFault(*m_binary, "silent"));

    Button("m_readButton")->click();
    QVERIFY(m_win->ChainRunning());
    QVERIFY(m_win->WaitChainEnd(13.0));
    QVERIFY2(m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
    const int shown = m_win->LastOpText().section(' ', 0, 0).toInt();
    QVERIFY2(shown > 10000 && shown < 11000, qPrintable(m_win->LastOpText()));
    // Aborted: the controller holds no transaction and stays connected.
    QCOMPARE(int(ctrl->GetTransaction()), int(TR_NONE));
    QVERIFY(ctrl->IsConnected());

    QVERIFY(SimHeal(*m_binary));
    QTest::qWait(100);
    QVERIFY(SimClearReceived(*m_binary));
    QVERIFY(Button("m_readButton")->isEnabled());
    Button("m_readButton")->click();
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY2(!m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
    QVERIFY(SimBinaryCommands(*m_binary).contains("read"));
}

void TestTransactionFailures::refusedChainedStepFailsAtOnce()
{
    // The read that follows a write cannot start when the device no longer
    // answers its command bracket; with a short library budget the refusal
    // comes after about a second.
    IKxLibAPI api = GetKxLibAPI();
    QVERIFY(api);
    api->SetOperationTimeout(1.0);
    QVERIFY(m_win->Connect(CClientSimulators::Address(2)));
    IKxController ctrl = m_win->Selected();

    // The write runs while the window handles no event, so its poll sees it
    // only after the device has gone silent.
    CUserPrompt::PresetAnswer(QMessageBox::Yes);
    Button("m_sendAndSaveButton")->click();
    QVERIFY(m_win->ChainRunning());
    QVERIFY(WaitUntil([&]() { return ctrl->IsTransactionDone(); }, 5.0));
    QCOMPARE(int(ctrl->GetTransaction()), int(TR_WRITE_PARAMS));
    QVERIFY(SimFault(*m_text, "silent"));

    QVERIFY2(m_win->WaitChainEnd(5.0), "the chain ran on after its read was refused");
    QVERIFY2(m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
    QVERIFY(m_win->LastOpText().section(' ', 0, 0).toInt() < 5000);
    QCOMPARE(int(ctrl->GetTransaction()), int(TR_NONE));

    // The controller answers again: the next read succeeds.
    QVERIFY(SimHeal(*m_text));
    api->SetOperationTimeout(10.0);
    Button("m_readButton")->click();
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY2(!m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
}

void TestTransactionFailures::refusedSendLeavesTheRunningSaveChoice_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QStringList>("wire");
    QTest::newRow("send, refused send and save")
        << "m_sendButton"
        << "m_sendAndSaveButton" << QStringList{"write", "read", "read"};
    QTest::newRow("send and save, refused send")
        << "m_sendAndSaveButton"
        << "m_sendButton" << QStringList{"write", "save", "read", "read"};
}

void TestTransactionFailures::refusedSendLeavesTheRunningSaveChoice()
{
    QFETCH(QString, running);
    QFETCH(QString, refused);
    QFETCH(QStringList, wire);
    // Both controllers save in a step of their own. The first one answers
    // late, so its chain still runs when the second one is asked to send.
    QVERIFY(m_win->Connect(CClientSimulators::Address(3)));
    QVERIFY(m_win->Connect(CClientSimulators::Address(1)));
    QVERIFY(SimClearReceived(*m_binary));
    QVERIFY(SimClearReceived(*m_binary3));
    QVERIFY(SimFault(*m_binary, "late", {{"delay", 0.4}}));

    QVERIFY(Press(1, running.toLatin1().constData()));
    QVERIFY(m_win->ChainRunning());
    QVERIFY(Press(3, refused.toLatin1().constData()));
    QVERIFY2(m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
    QVERIFY(m_win->ChainRunning());

    QVERIFY(m_win->WaitChainEnd());
    QVERIFY2(!m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
    QCOMPARE(SimBinaryCommands(*m_binary), wire);
    QCOMPARE(SimBinaryCommands(*m_binary3), QStringList{});
}

void TestTransactionFailures::takenOverChainIsReportedAsFailed_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("send") << "m_sendButton";
    QTest::newRow("send and save") << "m_sendAndSaveButton";
}

void TestTransactionFailures::takenOverChainIsReportedAsFailed()
{
    QFETCH(QString, button);
    QVERIFY(m_win->Connect(CClientSimulators::Address(1)));
    IKxController taken = m_win->Selected();
    QVERIFY(!m_win->LastOpFailed());
    QVERIFY(SimClearReceived(*m_binary));
    QVERIFY(SimFault(*m_binary, "late", {{"delay", 1.0}}));
    QVERIFY(Press(1, button.toLatin1().constData()));
    QVERIFY(m_win->ChainRunning());
    QTest::qWait(300);

    // The connect of the text controller takes the poll over: the write is
    // aborted, and shown as failed with its own duration before the first
    // read is polled.
    QVERIFY(Press(2, "m_connectButton"));
    QVERIFY(m_win->ChainRunning());
    const QRegularExpression failed("^(\\d+) \\[ms\\] \\(timeout\\)$");
    const QRegularExpressionMatch shown = failed.match(m_win->LastOpText());
    QVERIFY2(shown.hasMatch(), qPrintable(m_win->LastOpText()));
    QVERIFY2(shown.captured(1).toInt() >= 300, qPrintable(m_win->LastOpText()));
    QVERIFY(m_win->LastOpFailed());
    QCOMPARE(int(taken->GetTransaction()), int(TR_NONE));

    // The first read then ends as any other.
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY2(!m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
    QVERIFY(m_win->Selected()->IsConnected());
    QVERIFY(taken->IsConnected());
    QVERIFY(!SimBinaryCommands(*m_binary).contains("save"));
    QVERIFY(SimHeal(*m_binary));
    QTest::qWait(1200); // the late answers of the aborted write
}

void TestTransactionFailures::reconnectTakingOverAfterFailedConnectStays()
{
    // A failed connect stays listed until the next operation ends; here the
    // write that starts next runs on, and the controller connects again and
    // takes the poll over from it.
    QVERIFY(m_win->Connect(CClientSimulators::Address(1)));
    m_sims.Stop(m_text);
    QVERIFY(Press(2, "m_connectButton"));
    QVERIFY(m_win->LastOpFailed());
    QVERIFY(SimFault(*m_binary, "late", {{"delay", 1.0}}));
    QVERIFY(Press(1, "m_sendButton"));
    QVERIFY(m_win->ChainRunning());
    m_text = m_sims.StartText(2, "PELKX");
    QVERIFY(m_text);

    QVERIFY(Press(2, "m_connectButton"));
    QVERIFY(m_win->LastOpFailed()); // the write that was taken over
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY2(!m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
    QVERIFY(m_win->Controller(CClientSimulators::Address(2))->IsConnected());
    QVERIFY(SimHeal(*m_binary));
    QTest::qWait(1200); // the late answers of the aborted write
}

void TestTransactionFailures::startTheDeviceDidNotTakeIsUndone_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QJsonObject>("faultParams");
    // A text-family Read reports an enabled input as active: the user stops
    // it before pressing Start.
    QTest::addColumn<bool>("readShowsStop");
    QTest::newRow("PELKX ignores the trigger-active lines")
        << 2 << "ignore_lines" << QJsonObject{{"tags", QJsonArray{"N"}}} << true;
    QTest::newRow("DRAV2 ignores the trigger-active write")
        << 1 << "ignore_writes" << QJsonObject{{"addresses", QJsonArray{104}}} << false;
}

void TestTransactionFailures::startTheDeviceDidNotTakeIsUndone()
{
    QFETCH(int, slot);
    QFETCH(QString, fault);
    QFETCH(QJsonObject, faultParams);
    QFETCH(bool, readShowsStop);
    CSimulatorProcess& sim = slot == 1 ? *m_binary : *m_text;
    const QString connection = CClientSimulators::Address(slot);
    const QString other = CClientSimulators::Address(slot == 1 ? 2 : 1);
    const bool text = slot == 2;
    // Whether the device listens on trigger 1.
    auto deviceActive = [&]() {
        if (text)
            return (SimState(sim).value("triggers").toArray()[0].toObject().value("flags").toInt()
                    & 2)
                   != 0;
        return viewtest::U32(viewtest::Image(sim), 104) != 0;
    };
    const viewtest::Views views = viewtest::WindowViews(m_win->Window());
    // Trigger 1's button; the view makes its rows anew for a controller.
    auto button = [&]() { return viewtest::Cell<QPushButton>(views.trigger, 2, 6); };
    auto shown = [&]() { return button() ? button()->text() : QString("(no button)"); };
    // Presses it and waits for the status read that follows.
    auto pressAndWait = [&]() {
        QPushButton* pressed = button();
        if (!pressed || !pressed->isEnabled())
            return false;
        QTest::mouseClick(pressed, Qt::LeftButton);
        return m_win->WaitChainEnd();
    };
    // Reads the device; trigger 1 then reads "Start" in the views.
    auto readInactive = [&]() {
        if (!m_win->PressAndWait(connection, "m_readButton"))
            return false;
        if (readShowsStop && (shown() != "Stop" || !pressAndWait() || m_win->LastOpFailed()))
            return false;
        return shown() == "Start" && !deviceActive();
    };

    // External Trigger, trigger 1 enabled and inactive.
    if (text) {
        QVERIFY(SimSet(
            sim, {{"mode", 1},
                  {"triggers", QJsonObject{{"0", QJsonObject{{"enable", 1}, {"flags", 1}}}}}}));
    } else {
        viewtest::SetMemory(sim, 0, "u32", int(RM_EXTERNAL_TRIGGER));
        viewtest::SetMemory(sim, 72, "u32", 1);
        viewtest::SetMemory(sim, 104, "u32", 0);
    }
    QVERIFY(m_win->Connect(connection));
    QVERIFY2(readInactive(), qPrintable(m_win->LastOpText()));

    // The write waits for the library's budget, which is kept short here.
    GetKxLibAPI()->SetOperationTimeout(1.0);
    QVERIFY(SimFault(sim, fault, faultParams));
    QVERIFY(pressAndWait());
    QCOMPARE(shown(), QString("Start"));
    const QRegularExpression failed("^\\d+ \\[ms\\] \\(timeout\\)$");
    QVERIFY2(failed.match(m_win->LastOpText()).hasMatch(), qPrintable(m_win->LastOpText()));
    QVERIFY2(m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
    QVERIFY(!deviceActive());
    QVERIFY(m_win->Select(other));
    QVERIFY(m_win->Select(connection));
    QCOMPARE(shown(), QString("Start"));

    // Healed, the same Start takes.
    QVERIFY(SimHeal(sim));
    GetKxLibAPI()->SetOperationTimeout(10.0);
    QVERIFY2(readInactive(), qPrintable(m_win->LastOpText()));
    QVERIFY(pressAndWait());
    QVERIFY2(!m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
    QCOMPARE(shown(), QString("Stop"));
    QVERIFY(deviceActive());
}

QTEST_MAIN(TestTransactionFailures)
#include "test_transaction_failures.moc"

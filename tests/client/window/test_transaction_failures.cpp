// Transaction chains that fail: a device that stops answering runs into the
// 10 s limit and is aborted, and reads again once it answers; a step of a
// chain that the library refuses ends the chain as failed at once.
#include <QtTest>

#include <QPushButton>
#include <QThread>

#include <memory>

#include "support/ClientSimulators.h"
#include "support/ClientWindow.h"
#include "support/Timing.h"
#include "window/UserPrompt.h"

using namespace kxlib;
using namespace kxtest;

class TestTransactionFailures : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void silentDeviceTimesOutAndReadsAgain();
    void refusedChainedStepFailsAtOnce();

private:
    QPushButton* Button(const char* name) const { return m_win->Child<QPushButton>(name); }

    CClientSimulators m_sims;
    CSimulatorProcess* m_binary = nullptr; // slot 1
    CSimulatorProcess* m_text = nullptr;   // slot 2
    std::unique_ptr<CClientWindow> m_win;
};

void TestTransactionFailures::initTestCase()
{
    m_binary = m_sims.StartBinary(1, "DRAV2");
    QVERIFY(m_binary);
    m_text = m_sims.StartText(2, "PELKX");
    QVERIFY(m_text);
    m_win.reset(new CClientWindow);
    QVERIFY(m_win->SearchRange(CClientSimulators::Address(1), CClientSimulators::Address(2)));
    QVERIFY(m_win->Row(CClientSimulators::Address(1)));
    QVERIFY(m_win->Row(CClientSimulators::Address(2)));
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

QTEST_MAIN(TestTransactionFailures)
#include "test_transaction_failures.moc"

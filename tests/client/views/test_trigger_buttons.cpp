// The trigger view's row buttons in the real main window against the network
// families, in every running mode each offers: a text-family controller with
// trigger-active states, one without (older firmware), and a binary-family
// controller with an FSBL version. Each button shows one rule whatever path
// last touched it, and a press does what the button says
// (TriggerButtonTable.h).
#include <QtTest>

#include <QTemporaryDir>

#include <memory>
#include <utility>

#include "TriggerButtonTable.h"
#include "support/ClientSimulators.h"
#include "support/ClientWindow.h"

using kxtest::CClientSimulators;

namespace {

QString A(int slot)
{
    return CClientSimulators::Address(slot);
}

const int kText = 1;
const int kTextWithoutActive = 2;
const int kBinary = 3;

} // namespace

class TestTriggerButtons : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void buttonsFollowOneRule_data();
    void buttonsFollowOneRule();

private:
    int Slot(const QString& device) const
    {
        return device == "text" ? kText : device == "binary" ? kBinary : kTextWithoutActive;
    }

    CClientSimulators m_sims;
    std::unique_ptr<kxtest::CClientWindow> m_win;
    kxtest::CSimulatorProcess* m_sim[4] = {};
    QTemporaryDir m_dir;
};

void TestTriggerButtons::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_sim[kText] = m_sims.StartText(kText, "PELKX");
    m_sim[kTextWithoutActive] = m_sims.StartText(kTextWithoutActive, "PELKX");
    m_sim[kBinary] = m_sims.StartBinary(kBinary, "DRAV2");
    QVERIFY(m_sim[kText] && m_sim[kTextWithoutActive] && m_sim[kBinary]);
    // Firmware before 1.3 has no trigger-active states; the search reads it.
    QVERIFY(kxtest::SimSet(*m_sim[kTextWithoutActive], {{"identity", QJsonObject{{"fw", "1.2"}}}}));
    m_win.reset(new kxtest::CClientWindow);
    QVERIFY(m_win->SearchRange(A(1), A(3)));
    for (int slot : {kText, kTextWithoutActive, kBinary})
        QVERIFY(m_win->Connect(A(slot)));
    QVERIFY(m_win->Controller(A(kText))->GetTiming()->IsTriggerActiveAvailable());
    QVERIFY(!m_win->Controller(A(kTextWithoutActive))->GetTiming()->IsTriggerActiveAvailable());
    QVERIFY(m_win->Controller(A(kBinary))->GetTiming()->IsTriggerActiveAvailable());
    QVERIFY(!m_win->Controller(A(kBinary))->GetFsblVersion().empty());
}

void TestTriggerButtons::cleanupTestCase()
{
    m_win.reset();
    m_sims.StopAll();
}

void TestTriggerButtons::buttonsFollowOneRule_data()
{
    buttontable::AddColumns();
    // Text family: a Read gives each input the trigger-active state of its
    // enable state. Without an FSBL version the external switch does not
    // listen, and the internal trigger drives input 1 alone.
    const QStringList textOff = {"on active: Fire- Fire-", "off inactive: Fire- Fire-"};
    QTest::newRow("text, Off") << "text" << int(RM_OFF) << textOff;
    QTest::newRow("text, External Trigger")
        << "text" << int(RM_EXTERNAL_TRIGGER)
        << QStringList{"on active: Stop+ Stop-", "off inactive: Start+ Start-"};
    QTest::newRow("text, Continuous") << "text" << int(RM_CONTINUOUS) << textOff;
    QTest::newRow("text, Software Trigger")
        << "text" << int(RM_SOFTWARE_TRIGGER)
        << QStringList{"on active: Fire+ Fire+", "off inactive: Fire- Fire-"};
    QTest::newRow("text, External Switch: Fire never listens")
        << "text" << int(RM_EXTERNAL_SWITCH) << textOff;
    QTest::newRow("text, Internal Trigger: input 2 unused")
        << "text" << int(RM_INTERNAL_TRIGGER)
        << QStringList{"on active: Stop+ Stop-", "off inactive: Start- Start-"};

    // Text family without trigger-active states: Fire only, pressable in
    // Software Trigger on an active input.
    const std::pair<int, const char*> fireNever[] = {
        {RM_OFF, "text without trigger-active, Off"},
        {RM_EXTERNAL_TRIGGER, "text without trigger-active, External Trigger"},
        {RM_CONTINUOUS, "text without trigger-active, Continuous"},
        {RM_EXTERNAL_SWITCH, "text without trigger-active, External Switch"}};
    for (const auto& row : fireNever)
        QTest::newRow(row.second) << "text without trigger-active" << row.first << textOff;
    QTest::newRow("text without trigger-active, Software Trigger")
        << "text without trigger-active" << int(RM_SOFTWARE_TRIGGER)
        << QStringList{"on active: Fire+ Fire+", "off inactive: Fire- Fire-"};

    // Binary family with an FSBL version: enable and trigger-active states
    // apart; every input listens in the external switch and the internal
    // trigger too.
    const QStringList binaryListens = {"on inactive: Start+ Start-", "off active: Stop+ Stop-"};
    const QStringList binaryFire = {"on inactive: Fire- Fire-", "off active: Fire- Fire-"};
    QTest::newRow("binary, Off") << "binary" << int(RM_OFF) << binaryFire;
    QTest::newRow("binary, External Trigger")
        << "binary" << int(RM_EXTERNAL_TRIGGER) << binaryListens;
    QTest::newRow("binary, Continuous") << "binary" << int(RM_CONTINUOUS) << binaryFire;
    // Input 1 stays inactive: no Enable box, off-time box or Read makes its
    // Fire pressable, neither when the Read disables input 2 nor when the
    // user toggles it.
    QTest::newRow("binary, Software Trigger, input 2 disabled on the device")
        << "binary" << int(RM_SOFTWARE_TRIGGER)
        << QStringList{"on inactive: Fire- Fire-", "off active: Fire+ Fire+"};
    QTest::newRow("binary, Software Trigger, both inputs enabled")
        << "binary" << int(RM_SOFTWARE_TRIGGER)
        << QStringList{"on inactive: Fire- Fire-", "on active: Fire+ Fire+"};
    QTest::newRow("binary, External Switch")
        << "binary" << int(RM_EXTERNAL_SWITCH) << binaryListens;
    QTest::newRow("binary, Internal Trigger")
        << "binary" << int(RM_INTERNAL_TRIGGER) << binaryListens;
}

void TestTriggerButtons::buttonsFollowOneRule()
{
    QFETCH(QString, device);
    QFETCH(int, mode);
    QFETCH(QStringList, inputs);
    const int slot = Slot(device);
    buttontable::Target target;
    target.win = m_win.get();
    target.sim = m_sim[slot];
    target.connection = A(slot);
    target.other = A(slot == kText ? kBinary : kText);
    target.paramFile = m_dir.filePath("params.xml");
    buttontable::Check(target, mode, inputs);
}

QTEST_MAIN(TestTriggerButtons)
#include "test_trigger_buttons.moc"

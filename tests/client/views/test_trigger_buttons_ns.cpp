// The trigger view's row buttons in the real main window against a
// serial-family controller (KX1, no trigger-active states, one input) that
// the window's own search found behind a pseudo-terminal, under a /dev of
// this test's own: in every running mode it offers, each button shows one
// rule whatever path last touched it, and a press does what the button says
// (TriggerButtonTable.h).
#include <QtTest>

#include <QTemporaryDir>

#include <memory>

#include "TriggerButtonTable.h"
#include "support/ClientWindow.h"
#include "support/SerialPorts.h"

namespace {

const char* const kPort = "/dev/ttyUSB0";

} // namespace

class TestTriggerButtonsSerial : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void buttonsFollowOneRule_data();
    void buttonsFollowOneRule();

private:
    // Destroyed in reverse order: the window, and the library with it, goes
    // before the device and the /dev that offers it.
    kxtest::CPrivateDev m_dev;
    kxtest::CSimulatorProcess m_sim;
    std::unique_ptr<kxtest::CClientWindow> m_win;
    QTemporaryDir m_dir;
};

void TestTriggerButtonsSerial::initTestCase()
{
    QVERIFY2(kxtest::CPrivateDev::InPrivateMountNamespace(),
             "run through tests/tools/run_in_namespace.sh");
    QVERIFY(m_dir.isValid());
    QVERIFY(m_sim.Start("kx_controller.py", {"--model", "KX1"}, 10.0, false));
    QString error;
    QVERIFY2(kxtest::MountSerialPorts(m_dev, {{"ttyUSB0", &m_sim}}, &error), qPrintable(error));
    m_win.reset(new kxtest::CClientWindow);
    QVERIFY(m_win->SearchSerialPorts());
    QVERIFY(m_win->Connect(kPort));
    QVERIFY(!m_win->Selected()->GetTiming()->IsTriggerActiveAvailable());
    QVERIFY(m_win->Selected()->GetFsblVersion().empty());
}

void TestTriggerButtonsSerial::buttonsFollowOneRule_data()
{
    // The device's input is always enabled and active: Fire, pressable in
    // Software Trigger alone.
    buttontable::AddColumns();
    const QStringList never = {"on active: Fire- Fire-"};
    QTest::newRow("KX1, Off") << "KX1" << int(RM_OFF) << never;
    QTest::newRow("KX1, External Trigger: no dead Fire")
        << "KX1" << int(RM_EXTERNAL_TRIGGER) << never;
    QTest::newRow("KX1, Continuous") << "KX1" << int(RM_CONTINUOUS) << never;
    QTest::newRow("KX1, Software Trigger")
        << "KX1" << int(RM_SOFTWARE_TRIGGER) << QStringList{"on active: Fire+ Fire+"};
}

void TestTriggerButtonsSerial::buttonsFollowOneRule()
{
    QFETCH(int, mode);
    QFETCH(QStringList, inputs);
    buttontable::Target target;
    target.win = m_win.get();
    target.sim = &m_sim;
    target.connection = kPort;
    target.paramFile = m_dir.filePath("params.xml");
    buttontable::Check(target, mode, inputs);
}

QTEST_MAIN(TestTriggerButtonsSerial)
#include "test_trigger_buttons_ns.moc"

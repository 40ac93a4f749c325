// The parameter views against a serial-family controller (KX1) that the real
// library found on a simulated device behind a pseudo-terminal, under a /dev
// of this test's own: times, currents and volts typed into the views reach
// the device as the raw values they stand for and read back as shown, and
// the software trigger is sent without a status read.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "ViewTestSupport.h"
#include "support/SerialPorts.h"
#include "views/ChannelsWidget.h"
#include "views/SwitchesWidget.h"
#include "views/TriggerWidget.h"
#include "window/KxLibClient.h"
#include "window/UserPrompt.h"

using namespace kxlib;
using namespace viewtest;

class TestSerialViews : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void layout();
    void timesRoundTrip();
    void currentRoundTrip_data();
    void currentRoundTrip();
    void shownVoltageIsStoredVoltage();
    void softwareTriggerWithoutStatusRead();

private:
    void Attach();
    bool Send();
    QJsonObject State() { return SimState(m_sim); }
    QStringList Received() { return SimTextLines(m_sim); }

    kxtest::CPrivateDev m_dev;
    CSimulatorProcess m_sim;
    CKxLibClient* m_window = nullptr;
    CTriggerWidget* m_trigger = nullptr;
    CChannelsWidget* m_channels = nullptr;
    CSwitchesWidget* m_switches = nullptr;
    IKxController m_kx;
};

void TestSerialViews::initTestCase()
{
    QVERIFY2(kxtest::CPrivateDev::InPrivateMountNamespace(),
             "run through tests/tools/run_in_namespace.sh");
    QVERIFY(m_sim.Start("kx_controller.py", {"--model", "KX1"}, 10.0, false));
    QString error;
    QVERIFY2(kxtest::MountSerialPorts(m_dev, {{"ttyUSB0", &m_sim}}, &error), qPrintable(error));

    m_window = NewWindowAndLibrary();
    QVERIFY(GetKxLibAPI());
    QVERIFY(GetKxLibAPI()->FindControllers(CT_SERIAL, "KX1"));
    m_kx = Listed(GetKxLibAPI(), "/dev/ttyUSB0");
    QVERIFY(m_kx);
    QVERIFY(m_kx->Connect());
    QVERIFY(Run(m_kx, TR_READ_ALL));
    QVERIFY(m_kx->GetFsblVersion().empty());
    QCOMPARE(m_kx->GetAvailableTransactionTypes() & TR_READ_STATUS, 0);
    m_window->show();
}

void TestSerialViews::cleanupTestCase()
{
    delete m_window;
    m_window = nullptr;
    ExitKxLibAPI();
    m_sim.Stop();
    m_dev.Unmount();
}

void TestSerialViews::init()
{
    CUserPrompt::Reset();
    m_trigger = new CTriggerWidget(m_window);
    m_channels = new CChannelsWidget(m_window);
    m_switches = new CSwitchesWidget(m_window);
    for (QWidget* view : std::initializer_list<QWidget*>{m_trigger, m_channels, m_switches})
        view->show();
}

void TestSerialViews::cleanup()
{
    DetachViews({m_trigger, m_channels, m_switches}, m_kx);
    delete m_trigger;
    delete m_channels;
    delete m_switches;
}

void TestSerialViews::Attach()
{
    QVERIFY(AttachViews({m_trigger, m_channels, m_switches}, m_kx));
}

bool TestSerialViews::Send()
{
    return SendViews({m_trigger, m_channels, m_switches}, m_kx);
}

void TestSerialViews::layout()
{
    Attach();
    QCOMPARE(Cell<QLabel>(m_trigger, 1, 2)->text(), QString::fromUtf8("Delay Time\n2 - 65000[µs]"));
    QCOMPARE(Cell<QLabel>(m_trigger, 1, 3)->text(), QString::fromUtf8("On Time\n1 - 65000[µs]"));
    QCOMPARE(m_trigger->findChild<QLabel*>("m_label3")->text(),
             QString::fromUtf8("     Off Time\n10 - 65000[µs]"));
    QVERIFY(Cell<QCheckBox>(m_trigger, 2, 0));
    QCOMPARE(Cell<QWidget>(m_trigger, 3, 0), static_cast<QWidget*>(nullptr));
    QCOMPARE(Cell<QLabel>(m_channels, 0, 1)->text(), QStringLiteral("Current\n0 - 16000[mA]"));
    QCOMPARE(Cell<QComboBox>(m_channels, 1, 2)->count(), 1);
    QCOMPARE(Cell<QLabel>(m_switches, 0, 1)->text(), QStringLiteral("Max Voltage\n24 - 200[V]"));
    QCOMPARE(Cell<QDoubleSpinBox>(m_switches, 1, 1)->decimals(), 0);
}

void TestSerialViews::timesRoundTrip()
{
    // The device counts whole microseconds: what is typed arrives as that
    // count, reads back unchanged, and a send without edits keeps it.
    m_kx->SetRunningMode(RM_EXTERNAL_TRIGGER);
    QVERIFY(Run(m_kx, TR_WRITE_PARAMS));
    Attach();
    m_trigger->findChild<QCheckBox*>("m_offTimeCB")->setChecked(true);
    const QList<QVector<int>> sends = {
        {3, 1, 10}, {249, 493, 1003}, {4567, 12345, 65000}, {29, 777, 64999}, {100, 201, 31}};
    for (const QVector<int>& typed : sends) {
        QVector<QSpinBox*> boxes = {Cell<QSpinBox>(m_trigger, 2, 2),
                                    Cell<QSpinBox>(m_trigger, 2, 3),
                                    Cell<QSpinBox>(m_trigger, 2, 4)};
        for (int i = 0; i < 3; ++i) {
            QVERIFY(boxes[i]->isEnabled());
            Type(boxes[i], QString::number(typed[i]));
        }
        QVERIFY(Send());
        const QJsonObject values = State().value("values").toObject();
        const QVector<int> device = {values.value("D").toInt(), values.value("N").toInt(),
                                     values.value("F").toInt()};
        QCOMPARE(device, typed);
        QVERIFY(Run(m_kx, TR_READ_ALL));
        m_trigger->GetParamsFromModel(m_kx);
        QCOMPARE((QVector<int>{boxes[0]->value(), boxes[1]->value(), boxes[2]->value()}), typed);
        QVERIFY(Send());
        const QJsonObject again = State().value("values").toObject();
        QCOMPARE((QVector<int>{again.value("D").toInt(), again.value("N").toInt(),
                               again.value("F").toInt()}),
                 typed);
    }
}

void TestSerialViews::currentRoundTrip_data()
{
    // KX1: steps of 3.85 mA less 7 mA, a high range 17.16 times that above
    // 378 mA. The milliamperes shown for a step reach the device as that step.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("highRange");
    QTest::newRow("low range, step 28") << "101" << 28 << 0;
    QTest::newRow("high range, step 17") << "1003" << 17 << 1;
    QTest::newRow("zero") << "0" << 0 << 0;
}

void TestSerialViews::currentRoundTrip()
{
    QFETCH(QString, typed);
    QFETCH(int, step);
    QFETCH(int, highRange);
    m_kx->SetRunningMode(RM_EXTERNAL_TRIGGER);
    QVERIFY(Run(m_kx, TR_WRITE_PARAMS));
    Attach();
    QDoubleSpinBox* current = Cell<QDoubleSpinBox>(m_channels, 1, 1);
    Type(current, typed);
    QVERIFY(Send());
    QJsonObject state = State();
    QCOMPARE(state.value("channel_steps").toArray().at(0).toInt(), step);
    QCOMPARE(state.value("values").toObject().value("S").toInt() & 1, highRange);
    QVERIFY(Run(m_kx, TR_READ_ALL));
    m_channels->GetParamsFromModel(m_kx);
    QCOMPARE(current->text(), typed);
    QVERIFY(Send());
    QCOMPARE(State().value("channel_steps").toArray().at(0).toInt(), step);
}

void TestSerialViews::shownVoltageIsStoredVoltage()
{
    // The device stores whole volts (offset by 50): the view edits whole
    // volts, so what it shows is what arrives and reads back.
    m_kx->SetRunningMode(RM_EXTERNAL_TRIGGER);
    QVERIFY(Run(m_kx, TR_WRITE_PARAMS));
    Attach();
    QDoubleSpinBox* voltage = Cell<QDoubleSpinBox>(m_switches, 1, 1);
    Type(voltage, "37");
    QVERIFY(Send());
    QCOMPARE(State().value("values").toObject().value("U").toInt(), 87);
    QVERIFY(Run(m_kx, TR_READ_ALL));
    m_switches->GetParamsFromModel(m_kx);
    QCOMPARE(voltage->text(), QStringLiteral("37"));

    // A model value with a fraction shows as the whole volts sent.
    m_kx->GetPhysOutput()->GetVoltageOutputParams(0)->SetValue(30.7);
    m_switches->GetParamsFromModel(m_kx);
    const QString shown = voltage->text();
    QVERIFY(Send());
    QCOMPARE(QString::number(State().value("values").toObject().value("U").toInt() - 50), shown);
}

void TestSerialViews::softwareTriggerWithoutStatusRead()
{
    // The serial family has no status read: a press sends the trigger line
    // alone, outside the programming bracket.
    m_kx->SetRunningMode(RM_SOFTWARE_TRIGGER);
    QVERIFY(Run(m_kx, TR_WRITE_PARAMS));
    Attach();
    const int before = State().value("triggers").toInt();
    SimClearReceived(m_sim);
    QPushButton* fire = Cell<QPushButton>(m_trigger, 2, 6);
    QVERIFY(fire && fire->isEnabled());
    QTest::mouseClick(fire, Qt::LeftButton);
    QTRY_COMPARE(State().value("triggers").toInt(), before + 1);
    QTest::qWait(150);
    QCOMPARE(Received(), QStringList{"B"});
    QCOMPARE(m_kx->GetTransaction(), TR_NONE);
    // The main window was not asked for a status read the controller does not
    // offer: it would have reported the successful trigger as a failure.
    QLabel* lastOperation = m_window->findChild<QLabel*>("m_lastOpTime");
    QVERIFY(lastOperation);
    QVERIFY2(!lastOperation->text().contains("timeout"), qPrintable(lastOperation->text()));
    QVERIFY(!m_window->findChild<QWidget*>("m_progressBar")->isVisible());

    // Repeated: one trigger line every 100 ms while the box is open.
    QComboBox* kind = m_trigger->findChild<QComboBox*>("m_swTriggerCB");
    kind->setCurrentIndex(kind->findText("Repeated 10Hz"));
    CUserPrompt::PresetOpenTime(1000);
    QElapsedTimer open;
    open.start();
    QTest::mouseClick(fire, Qt::LeftButton);
    const qint64 ms = open.elapsed();
    QTest::qWait(100);
    const int fired = State().value("triggers").toInt() - before - 1;
    QVERIFY2(viewtest::TenHertzCount(fired, ms),
             qPrintable(QStringLiteral("%1 triggers in %2 ms").arg(fired).arg(ms)));
    QVERIFY2(!lastOperation->text().contains("timeout"), qPrintable(lastOperation->text()));
    const QStringList lines = Received();
    QCOMPARE(QSet<QString>(lines.begin(), lines.end()), QSet<QString>{"B"});
}

QTEST_MAIN(TestSerialViews)
#include "test_serial_views_ns.moc"

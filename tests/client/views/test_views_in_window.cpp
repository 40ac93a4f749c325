// The parameter views inside the real main window: values typed into the
// window's own views reach the simulated device through Send (or Send &&
// Save) as the exact numbers shown and read back unchanged; the row button
// fires software triggers and the window runs the status read that follows;
// Start/Stop flips one trigger-active state on the device; after the status
// read every row button follows the trigger-active states it read, as after
// a full read; the maximum input power never reaches the device above the
// limit the device reported.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>
#include <memory>

#include "ViewTestSupport.h"
#include "support/ClientSimulators.h"
#include "support/ClientWindow.h"
#include "views/ChannelsWidget.h"
#include "views/ControllerSettingsWidget.h"
#include "views/SwitchesWidget.h"
#include "views/TriggerWidget.h"
#include "window/UserPrompt.h"

using namespace kxlib;
using kxtest::CClientSimulators;
using kxtest::CClientWindow;
using viewtest::Cell;

namespace {

QString A(int slot)
{
    return CClientSimulators::Address(slot);
}

// What a device holds of the values the views edit: per trigger input its
// times in microseconds (delay, on, off, and OUT delay and OUT on where the
// family has them), the channels' milliamperes and the supply's volts.
struct DeviceValues
{
    QVector<QVector<int>> times;
    QVector<int> milliamperes;
    double volts = 0.0;
    bool operator==(const DeviceValues& o) const
    {
        return times == o.times && milliamperes == o.milliamperes && volts == o.volts;
    }
};

char* toString(const DeviceValues& v)
{
    QStringList parts;
    for (const QVector<int>& t : v.times) {
        QStringList n;
        for (int x : t)
            n << QString::number(x);
        parts << "[" + n.join(' ') + "]";
    }
    QStringList ma;
    for (int x : v.milliamperes)
        ma << QString::number(x);
    parts << "mA " + ma.join(' ') << "V " + QString::number(v.volts);
    return qstrdup(qPrintable(parts.join(' ')));
}

} // namespace

class TestViewsInWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void sendRoundTrip_data();
    void sendRoundTrip();
    void softwareTriggerChain_data();
    void softwareTriggerChain();
    void startStopThroughTheWindow();
    void statusReadSetsEveryFireButton_data();
    void statusReadSetsEveryFireButton();
    void maxInputPowerWithinLimit_data();
    void maxInputPowerWithinLimit();
    void fireKeepsTypedValues();

private:
    kxtest::CSimulatorProcess* Sim(int slot)
    {
        return slot == 1 ? m_text : slot == 2 ? m_binary : m_binaryOddLimit;
    }
    // Selects the controller and lets the window attach and read its views.
    void Select(int slot);
    // Chooses a running mode in the window's selector, as the user does.
    void ChooseMode(_RunMode mode);
    // Answers the question with Yes, presses the send button of the family
    // and waits for the chain (write, [save,] read) to end.
    void Send(int slot);
    DeviceValues Device(int slot);
    int SoftwareTriggers(int slot);
    // The requests the device got: text lines, or binary "trigger",
    // "read <address>", "write <address>".
    QStringList Requests(int slot);

    CClientSimulators m_sims;
    std::unique_ptr<CClientWindow> m_win;
    kxtest::CSimulatorProcess* m_text = nullptr;
    kxtest::CSimulatorProcess* m_binary = nullptr;
    // A binary-family device whose power limit is no whole number of tenths.
    kxtest::CSimulatorProcess* m_binaryOddLimit = nullptr;
    CTriggerWidget* m_trigger = nullptr;
    CChannelsWidget* m_channels = nullptr;
    CSwitchesWidget* m_switches = nullptr;
};

void TestViewsInWindow::initTestCase()
{
    m_text = m_sims.StartText(1, "PELKX");
    m_binary = m_sims.StartBinary(2, "DRAV2");
    m_binaryOddLimit = m_sims.StartBinary(3, "DRAV2");
    QVERIFY(m_text && m_binary && m_binaryOddLimit);
    // The power limits are part of the discovery answer: set before the search.
    QVERIFY(kxtest::SimSet(*m_binary, {{"identity", QJsonObject{{"power_limit", 150.7}}}}));
    QVERIFY(
        kxtest::SimSet(*m_binaryOddLimit, {{"identity", QJsonObject{{"power_limit", 150.75}}}}));
    m_win.reset(new CClientWindow);
    QVERIFY(m_win->Window().IsVerOk());
    QVERIFY(m_win->SearchRange(A(1), A(3)));
    QVERIFY(m_win->Connect(A(1)));
    QVERIFY(m_win->Connect(A(2)));
    QVERIFY(m_win->Connect(A(3)));
    m_trigger = m_win->Window().findChild<CTriggerWidget*>();
    m_channels = m_win->Window().findChild<CChannelsWidget*>();
    m_switches = m_win->Window().findChild<CSwitchesWidget*>();
    QVERIFY(m_trigger && m_channels && m_switches);
}

void TestViewsInWindow::cleanupTestCase()
{
    m_win.reset();
    m_sims.StopAll();
}

void TestViewsInWindow::init()
{
    CUserPrompt::Reset();
}

void TestViewsInWindow::Select(int slot)
{
    QVERIFY(m_win->Select(A(slot)));
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY(m_win->Selected()->IsConnected());
}

void TestViewsInWindow::ChooseMode(_RunMode mode)
{
    QComboBox* modes = m_win->Child<QComboBox>("m_modeCB");
    const int index = modes->findData(int(mode));
    QVERIFY(index >= 0);
    modes->setCurrentIndex(index);
}

void TestViewsInWindow::Send(int slot)
{
    // Send is offered for controllers with an FSBL version; Send && Save for
    // every controller (without an FSBL version it saves nothing).
    QPushButton* button =
        m_win->Child<QPushButton>(slot != 1 ? "m_sendButton" : "m_sendAndSaveButton");
    QVERIFY(button && button->isEnabled());
    CUserPrompt::PresetAnswer(QMessageBox::Yes);
    button->click();
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY2(!m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
}

DeviceValues TestViewsInWindow::Device(int slot)
{
    DeviceValues v;
    if (slot == 1) {
        const QJsonObject state = kxtest::SimState(*m_text);
        for (const QJsonValue& t : state.value("triggers").toArray()) {
            const QJsonObject trigger = t.toObject();
            v.times << QVector<int>{trigger.value("delay").toInt(), trigger.value("on").toInt(),
                                    trigger.value("off").toInt()};
        }
        for (const QJsonValue& c : state.value("channels").toArray())
            v.milliamperes << c.toObject().value("ma").toInt();
        v.volts = state.value("supplies").toArray().at(0).toObject().value("volts").toDouble();
    } else {
        const QByteArray image = viewtest::Image(*m_binary);
        for (int t = 0; t < 2; ++t)
            v.times << QVector<int>{
                int(viewtest::U32(image, 120 + 4 * t)), int(viewtest::U32(image, 136 + 4 * t)),
                int(viewtest::U32(image, 152 + 4 * t)), int(viewtest::U32(image, 168 + 4 * t)),
                int(viewtest::U32(image, 184 + 4 * t))};
        for (int c = 0; c < 2; ++c) {
            const float amperes = viewtest::F32(image, 56 + 4 * c);
            // Only a float that is exactly the nearest to n / 1000 counts as n.
            const int n = int(std::lround(amperes * 1000.0));
            v.milliamperes << (amperes == static_cast<float>(n / 1000.0) ? n : -1);
        }
        v.volts = static_cast<double>(viewtest::F32(image, 8));
    }
    return v;
}

int TestViewsInWindow::SoftwareTriggers(int slot)
{
    return viewtest::SoftwareTriggers(*Sim(slot));
}

QStringList TestViewsInWindow::Requests(int slot)
{
    return viewtest::Requests(*Sim(slot));
}

void TestViewsInWindow::sendRoundTrip_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<QStringList>("currents");
    QTest::addColumn<QString>("volts");
    // Per trigger input: delay, on, off (and OUT delay, OUT on).
    QTest::newRow("text family") << 1 << QStringList{"3", "100", "249", "493", "1003", "65000"}
                                 << QStringList{"250", "1500", "7", "570"} << "37";
    QTest::newRow("binary family")
        << 2 << QStringList{"3", "7", "29", "100", "249", "493", "4567", "12345", "999999", "31"}
        << QStringList{"123", "1499"} << "23.5";
}

void TestViewsInWindow::sendRoundTrip()
{
    QFETCH(int, slot);
    QFETCH(QStringList, times);
    QFETCH(QStringList, currents);
    QFETCH(QString, volts);
    const bool fsbl = slot == 2;
    Select(slot);
    ChooseMode(RM_EXTERNAL_TRIGGER);
    m_trigger->findChild<QCheckBox*>("m_offTimeCB")->setChecked(true);

    DeviceValues typed;
    int next = 0;
    for (int t = 0; t < 2; ++t) {
        const int row = 2 + (fsbl ? 2 * t : t);
        QVector<QSpinBox*> boxes = {Cell<QSpinBox>(m_trigger, row, 2),
                                    Cell<QSpinBox>(m_trigger, row, 3),
                                    Cell<QSpinBox>(m_trigger, row, 4)};
        if (fsbl)
            boxes << Cell<QSpinBox>(m_trigger, row + 1, 2) << Cell<QSpinBox>(m_trigger, row + 1, 3);
        QVector<int> values;
        for (QSpinBox* box : boxes) {
            QVERIFY(box && box->isEnabled());
            const int n = std::max(times[next++].toInt(), box->minimum());
            viewtest::Type(box, QString::number(n));
            values << n;
        }
        typed.times << values;
    }
    for (int c = 0; c < currents.size(); ++c) {
        viewtest::Type(Cell<QDoubleSpinBox>(m_channels, 1 + c, 1), currents[c]);
        typed.milliamperes << currents[c].toInt();
    }
    viewtest::Type(Cell<QDoubleSpinBox>(m_switches, 1, 1), volts);
    typed.volts = volts.toDouble();

    Send(slot);
    QCOMPARE(Device(slot), typed);
    // The chain's read reloaded the views: they show what was typed.
    for (int t = 0; t < 2; ++t) {
        const int row = 2 + (fsbl ? 2 * t : t);
        QCOMPARE(Cell<QSpinBox>(m_trigger, row, 2)->value(), typed.times[t][0]);
        QCOMPARE(Cell<QSpinBox>(m_trigger, row, 4)->value(), typed.times[t][2]);
    }
    for (int c = 0; c < currents.size(); ++c)
        QCOMPARE(Cell<QDoubleSpinBox>(m_channels, 1 + c, 1)->text(), currents[c]);
    QCOMPARE(Cell<QDoubleSpinBox>(m_switches, 1, 1)->text(), volts);

    // Sending again without an edit changes nothing on the device.
    Send(slot);
    QCOMPARE(Device(slot), typed);
    Send(slot);
    QCOMPARE(Device(slot), typed);
}

void TestViewsInWindow::softwareTriggerChain_data()
{
    QTest::addColumn<int>("slot");
    QTest::newRow("text family") << 1;
    QTest::newRow("binary family") << 2;
}

void TestViewsInWindow::softwareTriggerChain()
{
    QFETCH(int, slot);
    const bool fsbl = slot == 2;
    Select(slot);
    ChooseMode(RM_SOFTWARE_TRIGGER);
    Send(slot);
    QComboBox* kind = m_trigger->findChild<QComboBox*>("m_swTriggerCB");
    QVERIFY(kind->isEnabled());
    kind->setCurrentIndex(kind->findText("Single Pulse"));

    // One press: one trigger, then one status read that the window runs.
    QVERIFY(kxtest::SimClearReceived(*Sim(slot)));
    const int before = SoftwareTriggers(slot);
    QPushButton* fire = Cell<QPushButton>(m_trigger, 2, 6);
    QVERIFY(fire && fire->isEnabled());
    QTest::mouseClick(fire, Qt::LeftButton);
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY2(!m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
    QTRY_COMPARE(SoftwareTriggers(slot), before + 1);
    const QStringList requests = Requests(slot);
    const QString trigger = fsbl ? QStringLiteral("trigger") : QStringLiteral("XT#0");
    const QString statusRead = fsbl ? QStringLiteral("read 512") : QStringLiteral("RT");
    QCOMPARE(requests.value(0), trigger);
    QCOMPARE(requests.count(trigger), 1);
    QCOMPARE(requests.count(statusRead), 1);

    // Repeated: a trigger every 100 ms until OK, counted over the time the
    // box was open; the window is disabled meanwhile and usable afterwards.
    kind->setCurrentIndex(kind->findText("Repeated 10Hz"));
    bool windowDisabled = false;
    QTimer::singleShot(500, this, [&]() { windowDisabled = !m_win->Window().isEnabled(); });
    CUserPrompt::PresetOpenTime(1500);
    QElapsedTimer open;
    open.start();
    QTest::mouseClick(fire, Qt::LeftButton);
    const qint64 ms = open.elapsed();
    QVERIFY(m_win->WaitChainEnd());
    QTest::qWait(100);
    const int fired = SoftwareTriggers(slot) - before - 1;
    QVERIFY2(viewtest::TenHertzCount(fired, ms),
             qPrintable(QStringLiteral("%1 triggers in %2 ms").arg(fired).arg(ms)));
    QVERIFY(windowDisabled);
    QVERIFY(m_win->Window().isEnabled());
    QVERIFY2(!m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
    kind->setCurrentIndex(kind->findText("Single Pulse"));
}

void TestViewsInWindow::startStopThroughTheWindow()
{
    Select(2);
    ChooseMode(RM_EXTERNAL_TRIGGER);
    Send(2);
    for (int press = 0; press < 2; ++press) {
        const QByteArray before = viewtest::Image(*m_binary);
        const bool active0 = viewtest::U32(before, 104) == 1;
        QPushButton* button = Cell<QPushButton>(m_trigger, 2, 6);
        QCOMPARE(button->text(), active0 ? QStringLiteral("Stop") : QStringLiteral("Start"));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(m_win->WaitChainEnd());
        QVERIFY2(!m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
        const QByteArray after = viewtest::Image(*m_binary);
        QCOMPARE(viewtest::U32(after, 104) == 1, !active0);
        QCOMPARE(viewtest::U32(after, 108), viewtest::U32(before, 108));
        // The window reloaded the view after the status read.
        QCOMPARE(Cell<QPushButton>(m_trigger, 2, 6)->text(),
                 active0 ? QStringLiteral("Start") : QStringLiteral("Stop"));
    }
}

void TestViewsInWindow::statusReadSetsEveryFireButton_data()
{
    QTest::addColumn<bool>("activeBefore");
    QTest::addColumn<bool>("activeAfter");
    QTest::newRow("trigger 1 becomes active") << false << true;
    QTest::newRow("trigger 1 becomes inactive") << true << false;
}

void TestViewsInWindow::statusReadSetsEveryFireButton()
{
    // Binary family, Software Trigger: a trigger fires only while active.
    // The device changes trigger 1's active state; Fire on trigger 2 reads
    // the status, and trigger 1's Active box and Fire button agree again.
    QFETCH(bool, activeBefore);
    QFETCH(bool, activeAfter);
    const int kActive1 = 104;
    const int kActive2 = 108;
    Select(2);
    ChooseMode(RM_SOFTWARE_TRIGGER);
    Send(2);
    QComboBox* kind = m_trigger->findChild<QComboBox*>("m_swTriggerCB");
    kind->setCurrentIndex(kind->findText("Single Pulse"));
    viewtest::SetMemory(*m_binary, kActive1, "u32", activeBefore ? 1 : 0);
    viewtest::SetMemory(*m_binary, kActive2, "u32", 1);
    QPushButton* read = m_win->Child<QPushButton>("m_readButton");
    read->click();
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY2(!m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));

    // Active box, Fire enabled and Fire text of both rows (two grid rows each).
    auto shown = [this]() {
        QStringList rows;
        for (int t = 0; t < 2; ++t) {
            const int row = 2 + 2 * t;
            const QPushButton* fire = Cell<QPushButton>(m_trigger, row, 6);
            const QCheckBox* active = Cell<QCheckBox>(m_trigger, row, 8);
            rows << QStringLiteral("%1 active %2, %3 %4")
                        .arg(t + 1)
                        .arg(active && active->isChecked())
                        .arg(fire ? fire->text() : QStringLiteral("-"))
                        .arg(fire && fire->isEnabled() ? "enabled" : "disabled");
        }
        return rows;
    };
    auto expected = [](bool active1) {
        return QStringList{QStringLiteral("1 active %1, Fire %2")
                               .arg(active1)
                               .arg(active1 ? "enabled" : "disabled"),
                           QStringLiteral("2 active 1, Fire enabled")};
    };
    QCOMPARE(shown(), expected(activeBefore));

    viewtest::SetMemory(*m_binary, kActive1, "u32", activeAfter ? 1 : 0);
    QVERIFY(kxtest::SimClearReceived(*m_binary));
    QTest::mouseClick(Cell<QPushButton>(m_trigger, 4, 6), Qt::LeftButton);
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY2(!m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
    QCOMPARE(Requests(2).count("read 512"), 1);
    QCOMPARE(shown(), expected(activeAfter));

    // A full read shows the same.
    read->click();
    QVERIFY(m_win->WaitChainEnd());
    QCOMPARE(shown(), expected(activeAfter));
}

void TestViewsInWindow::maxInputPowerWithinLimit_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<double>("setting");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<QString>("shown");
    // The device's value after Send; NaN: whatever the box showed.
    QTest::addColumn<double>("written");
    const double shownValue = std::nan("");
    // Device limit 150.75 W: the box edits tenths up to 150.7, never above.
    QTest::newRow("150.75 W limit, setting at the limit, untouched")
        << 3 << 150.75 << QString() << 150.7 << "150.7" << 150.7;
    QTest::newRow("150.75 W limit, 150.8 typed")
        << 3 << 150.75 << "150.8" << 150.7 << "150.7" << shownValue;
    QTest::newRow("150.75 W limit, setting below, nearest tenth")
        << 3 << 12.36 << QString() << 150.7 << "12.4" << 12.4;
    // Device limit 150.7 W (a float, just below 150.7): the maximum is 150.7.
    QTest::newRow("150.7 W limit, setting within")
        << 2 << 12.34 << QString() << 150.7 << "12.3" << 12.3;
    QTest::newRow("150.7 W limit, setting above")
        << 2 << 400.0 << QString() << 150.7 << "150.7" << 150.7;
    QTest::newRow("150.7 W limit, 150.7 typed")
        << 2 << 12.34 << "150.7" << 150.7 << "12.3" << 150.7;
}

void TestViewsInWindow::maxInputPowerWithinLimit()
{
    QFETCH(int, slot);
    QFETCH(double, setting);
    QFETCH(QString, typed);
    QFETCH(double, maximum);
    QFETCH(QString, shown);
    QFETCH(double, written);
    const int kPowerSetting = 200;
    const int kPowerInForce = 516;
    kxtest::CSimulatorProcess& sim = *Sim(slot);
    Select(slot);
    viewtest::SetMemory(sim, kPowerInForce, "f32", setting);
    QPushButton* read = m_win->Child<QPushButton>("m_readButton");
    QVERIFY(read && read->isEnabled());
    read->click();
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY2(!m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));

    // The limit as the device holds it (a float).
    const float limit = static_cast<float>(m_win->Selected()->GetInputPowerLimit());
    QDoubleSpinBox* box =
        m_win->Window().findChild<CControllerSettingsWidget*>()->findChild<QDoubleSpinBox*>(
            "m_maxInputPowerSB");
    QVERIFY(box && box->isVisible() && box->isEnabled());
    QCOMPARE(box->maximum(), maximum);
    QVERIFY(static_cast<float>(box->maximum()) <= limit);
    QCOMPARE(box->text(), shown);
    if (!typed.isEmpty())
        viewtest::Type(box, typed);
    const double sent = box->value();
    QVERIFY(static_cast<float>(sent) <= limit);

    Send(slot);
    const float onDevice = viewtest::F32(viewtest::Image(sim), kPowerSetting);
    QVERIFY2(onDevice <= limit, qPrintable(QString::number(double(onDevice), 'g', 9)));
    QCOMPARE(onDevice, static_cast<float>(std::isnan(written) ? sent : written));
}

void TestViewsInWindow::fireKeepsTypedValues()
{
    // Values typed but not sent survive the status read that follows a
    // trigger, which shows what the device measured.
    Select(1);
    ChooseMode(RM_SOFTWARE_TRIGGER);
    Send(1);
    QComboBox* kind = m_trigger->findChild<QComboBox*>("m_swTriggerCB");
    kind->setCurrentIndex(kind->findText("Single Pulse"));
    QVERIFY(kxtest::SimSet(*m_text,
                           {{"status", QJsonObject{{"temperature", 47.0}}},
                            {"channels", QJsonObject{{"0", QJsonObject{{"measure_ma", 12.3}}}}},
                            {"triggers", QJsonObject{{"0", QJsonObject{{"events", 9}}}}}}));

    QSpinBox* onTime = Cell<QSpinBox>(m_trigger, 2, 3);
    QDoubleSpinBox* current = Cell<QDoubleSpinBox>(m_channels, 1, 1);
    QVERIFY(onTime && onTime->isEnabled() && current && current->isEnabled());
    QVERIFY(onTime->value() != 777 && current->text() != "321");
    viewtest::Type(onTime, "777");
    viewtest::Type(current, "321");

    QPushButton* fire = Cell<QPushButton>(m_trigger, 2, 6);
    QVERIFY(fire && fire->isEnabled());
    QVERIFY(kxtest::SimClearReceived(*m_text));
    QTest::mouseClick(fire, Qt::LeftButton);
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY2(!m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
    QCOMPARE(Requests(1).count("RT"), 1);

    QCOMPARE(onTime->value(), 777);
    QCOMPARE(current->text(), QStringLiteral("321"));
    QCOMPARE(m_win->Child<QLabel>("m_temperatureLabel")->text(), QStringLiteral("47"));
    QCOMPARE(Cell<QLabel>(m_channels, 1, 3)->text(), QStringLiteral("12.3"));
    QCOMPARE(Cell<QLabel>(m_trigger, 2, 7)->text(), QStringLiteral("9"));

    Send(1);
    const DeviceValues device = Device(1);
    QCOMPARE(device.times.value(0).value(1), 777);
    QCOMPARE(device.milliamperes.value(0), 321);
}

QTEST_MAIN(TestViewsInWindow)
#include "test_views_in_window.moc"

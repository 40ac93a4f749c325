// The parameter views always hold the selected controller's values. A row
// selected again while its controller's status read runs (after Start or
// Fire) is attached with empty views; when the read ends they are loaded in
// full, so Send && Save writes back what the device holds. Without a row
// switch the status read refreshes only status, and typed values stay.
#include <QtTest>

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QJsonArray>
#include <QPushButton>

#include <memory>

#include "support/ClientSimulators.h"
#include "support/ClientWindow.h"
#include "views/ChannelsWidget.h"
#include "views/SwitchesWidget.h"
#include "views/TriggerWidget.h"
#include "views/ViewTestSupport.h"
#include "window/UserPrompt.h"

using namespace kxlib;
using namespace kxtest;

namespace {

const int kBinary = 1;
const int kText = 2;

QString A(int slot)
{
    return CClientSimulators::Address(slot);
}

// Every editable value a view shows, by its place in the view's grid; the
// trigger-active boxes and the measured labels are status, not values.
QStringList EditableValues(QWidget* view)
{
    QStringList values;
    QGridLayout* grid = qobject_cast<QGridLayout*>(view->layout());
    if (!grid)
        return values;
    for (int i = 0; i < grid->count(); ++i) {
        QWidget* w = grid->itemAt(i)->widget();
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        QString value;
        if (auto* box = qobject_cast<QAbstractSpinBox*>(w))
            value = box->text();
        else if (auto* check = qobject_cast<QCheckBox*>(w))
            value = check->text().startsWith("Active") ? QString()
                    : check->isChecked()               ? "on"
                                                       : "off";
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            value = combo->currentText();
        if (!value.isNull())
            values << QStringLiteral("%1,%2=%3").arg(row).arg(column).arg(value);
    }
    return values;
}

} // namespace

class TestViewsHoldSelectedValues : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void statusReadAfterReselection_data();
    void statusReadAfterReselection();

private:
    CSimulatorProcess* Sim(int slot) { return slot == kBinary ? m_binary : m_text; }
    // The window's mode box and the three views' editable values.
    QStringList ShownValues() const;
    // The device's running mode, trigger enables and times, currents and
    // voltage, as it holds them.
    QStringList DeviceParameters(int slot);
    // Presses the controller's button (answering Yes to Send && Save) and
    // waits for its chain to end, which must succeed.
    void PressAndWait(int slot, const char* button);
    // The device reports trigger 1 as active.
    bool MakeTrigger1Active(int slot);

    CClientSimulators m_sims;
    std::unique_ptr<CClientWindow> m_win;
    CSimulatorProcess* m_binary = nullptr;
    CSimulatorProcess* m_text = nullptr;
    CTriggerWidget* m_trigger = nullptr;
    CChannelsWidget* m_channels = nullptr;
    CSwitchesWidget* m_switches = nullptr;
};

void TestViewsHoldSelectedValues::initTestCase()
{
    m_binary = m_sims.StartBinary(kBinary, "DRAV2");
    m_text = m_sims.StartText(kText, "PELKX");
    QVERIFY(m_binary && m_text);
    m_win.reset(new CClientWindow);
    QVERIFY(m_win->SearchRange(A(kBinary), A(kText)));
    QVERIFY(m_win->Connect(A(kBinary)));
    QVERIFY(m_win->Connect(A(kText)));
    m_trigger = m_win->Window().findChild<CTriggerWidget*>();
    m_channels = m_win->Window().findChild<CChannelsWidget*>();
    m_switches = m_win->Window().findChild<CSwitchesWidget*>();
    QVERIFY(m_trigger && m_channels && m_switches);
}

void TestViewsHoldSelectedValues::init()
{
    QVERIFY(SimHeal(*m_binary));
    QVERIFY(SimHeal(*m_text));
    QVERIFY(m_win->WaitChainEnd());
    CUserPrompt::Reset();
}

void TestViewsHoldSelectedValues::cleanupTestCase()
{
    m_win.reset();
    m_sims.StopAll();
}

QStringList TestViewsHoldSelectedValues::ShownValues() const
{
    QStringList values{QStringLiteral("mode=")
                       + m_win->Child<QComboBox>("m_modeCB")->currentText()};
    for (QWidget* view : {static_cast<QWidget*>(m_trigger), static_cast<QWidget*>(m_channels),
                          static_cast<QWidget*>(m_switches)})
        values << EditableValues(view);
    return values;
}

QStringList TestViewsHoldSelectedValues::DeviceParameters(int slot)
{
    QStringList values;
    if (slot == kText) {
        const QJsonObject state = SimState(*m_text);
        values << QStringLiteral("mode %1").arg(state.value("mode").toInt());
        for (const QJsonValue& t : state.value("triggers").toArray()) {
            const QJsonObject trigger = t.toObject();
            values << QStringLiteral("trigger enable %1 delay %2 on %3 off %4")
                          .arg(trigger.value("enable").toInt())
                          .arg(trigger.value("delay").toInt())
                          .arg(trigger.value("on").toInt())
                          .arg(trigger.value("off").toInt());
        }
        for (const QJsonValue& c : state.value("channels").toArray())
            values << QStringLiteral("channel %1 mA").arg(c.toObject().value("ma").toInt());
        for (const QJsonValue& s : state.value("supplies").toArray())
            values << QStringLiteral("supply %1 V").arg(s.toObject().value("volts").toDouble());
    } else {
        // The binary device's memory: mode at 0, enables at 72, the five
        // times of each trigger from 120, currents from 56, voltage at 8.
        const QByteArray image = viewtest::Image(*m_binary);
        values << QStringLiteral("mode %1").arg(viewtest::U32(image, 0));
        for (int t = 0; t < 2; ++t) {
            QString trigger =
                QStringLiteral("trigger enable %1 times").arg(viewtest::U32(image, 72 + 4 * t));
            for (int time = 120; time <= 184; time += 16)
                trigger += QStringLiteral(" %1").arg(viewtest::U32(image, time + 4 * t));
            values << trigger;
        }
        for (int c = 0; c < 2; ++c)
            values << QStringLiteral("channel %1 A").arg(double(viewtest::F32(image, 56 + 4 * c)));
        values << QStringLiteral("supply %1 V").arg(double(viewtest::F32(image, 8)));
    }
    return values;
}

void TestViewsHoldSelectedValues::PressAndWait(int slot, const char* button)
{
    QVERIFY(m_win->Press(A(slot), button));
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY2(!m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
}

bool TestViewsHoldSelectedValues::MakeTrigger1Active(int slot)
{
    if (slot == kText)
        return SimSet(*m_text, {{"triggers", QJsonObject{{"0", QJsonObject{{"flags", 3}}}}}});
    viewtest::SetMemory(*m_binary, 104, "u32", 1);
    return true;
}

void TestViewsHoldSelectedValues::statusReadAfterReselection_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("reselect");
    const struct
    {
        const char* name;
        int slot;
    } families[] = {{"binary", kBinary}, {"text", kText}};
    for (const auto& family : families) {
        for (bool reselect : {true, false}) {
            const char* how = reselect ? "row selected again" : "no row switch";
            QTest::newRow(qPrintable(QStringLiteral("%1, Start, %2").arg(family.name, how)))
                << family.slot << int(RM_EXTERNAL_TRIGGER) << reselect;
            QTest::newRow(qPrintable(QStringLiteral("%1, Fire, %2").arg(family.name, how)))
                << family.slot << int(RM_SOFTWARE_TRIGGER) << reselect;
        }
    }
}

void TestViewsHoldSelectedValues::statusReadAfterReselection()
{
    QFETCH(int, slot);
    QFETCH(int, mode);
    QFETCH(bool, reselect);
    const int other = slot == kBinary ? kText : kBinary;

    // The device holds the mode, both triggers enabled, known times and a
    // current, sent and saved from the views.
    QVERIFY(m_win->Select(A(slot)));
    QVERIFY(m_win->WaitChainEnd());
    QComboBox* modes = m_win->Child<QComboBox>("m_modeCB");
    modes->setCurrentIndex(modes->findData(mode));
    QCOMPARE(modes->currentData().toInt(), mode);
    // Trigger t's first grid row; two grid rows per trigger with an FSBL version.
    const int perTrigger = slot == kBinary ? 2 : 1;
    for (int t = 0; t < 2; ++t) {
        QCheckBox* enable = viewtest::Cell<QCheckBox>(m_trigger, 2 + perTrigger * t, 0);
        QVERIFY(enable);
        enable->setChecked(true);
        viewtest::Type(viewtest::Cell<QAbstractSpinBox>(m_trigger, 2 + perTrigger * t, 2),
                       QString::number(25 + 10 * t));
        viewtest::Type(viewtest::Cell<QAbstractSpinBox>(m_trigger, 2 + perTrigger * t, 3),
                       QString::number(150 + 50 * t));
    }
    viewtest::Type(viewtest::Cell<QAbstractSpinBox>(m_channels, 1, 1), "250");
    PressAndWait(slot, "m_sendAndSaveButton");
    QVERIFY(MakeTrigger1Active(slot));
    PressAndWait(slot, "m_readButton");
    const QStringList device = DeviceParameters(slot);
    const QStringList loaded = ShownValues();
    QVERIFY2(loaded.contains("2,0=on")
                 && loaded.contains(QStringLiteral("%1,0=on").arg(2 + perTrigger)),
             qPrintable(loaded.join(", ")));
    QComboBox* kind = m_trigger->findChild<QComboBox*>("m_swTriggerCB");
    kind->setCurrentIndex(kind->findText("Single Pulse"));

    // A delay typed and not sent.
    viewtest::Type(viewtest::Cell<QAbstractSpinBox>(m_trigger, 2, 2), "31");
    QStringList typed = ShownValues();
    QVERIFY2(typed != loaded, qPrintable(typed.join(", ")));

    // Start (or Fire) on trigger 1; the device answers slowly, so its status
    // read still runs when the user selects the other row and this one again.
    QPushButton* button = viewtest::Cell<QPushButton>(m_trigger, 2, 6);
    QVERIFY(button && button->isEnabled());
    // A text-family status read is many exchanges, a binary one few.
    QVERIFY(SimFault(*Sim(slot), "late", {{"delay", slot == kBinary ? 0.6 : 0.1}}));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(m_win->ChainRunning());
    if (reselect) {
        QVERIFY(m_win->Select(A(other)));
        QVERIFY(m_win->Select(A(slot)));
        QVERIFY(m_win->ChainRunning());
    }
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY2(!m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
    QVERIFY(SimHeal(*Sim(slot)));

    // Loaded in full after a reselection; the typed delay stays otherwise.
    const QString shown = ShownValues().join(", ");
    if (reselect) {
        // Send && Save over these views writes back what the device holds.
        PressAndWait(slot, "m_sendAndSaveButton");
        QCOMPARE(DeviceParameters(slot).join(", "), device.join(", "));
        QCOMPARE(ShownValues().join(", "), loaded.join(", "));
    }
    QCOMPARE(shown, (reselect ? loaded : typed).join(", "));
}

QTEST_MAIN(TestViewsHoldSelectedValues)
#include "test_views_hold_selected_values.moc"

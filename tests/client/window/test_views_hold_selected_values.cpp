// The parameter views always hold the selected controller's values. A row
// selected again while its controller's status read runs (after Start or
// Fire) is attached with empty views; when the read ends they are loaded in
// full, so Send && Save writes back what the device holds. Without a row
// switch the status read refreshes only status, and typed values stay.
#include <QtTest>

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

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

const int kBinary = 1;
const int kText = 2;

QString A(int slot)
{
    return CClientSimulators::Address(slot);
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
    QStringList ShownValues() const { return viewtest::ShownValues(m_win->Window()); }
    QStringList DeviceParameters(int slot) { return viewtest::DeviceParameters(*Sim(slot)); }
    // Presses the controller's button (answering Yes to Send && Save); its
    // chain must end and succeed.
    void PressAndWait(int slot, const char* button)
    {
        QVERIFY2(m_win->PressAndWait(A(slot), button),
                 qPrintable(QStringLiteral("%1: %2").arg(button, m_win->LastOpText())));
    }
    // The device reports trigger 1 as active.
    bool MakeTrigger1Active(int slot);

    CClientSimulators m_sims;
    std::unique_ptr<CClientWindow> m_win;
    CSimulatorProcess* m_binary = nullptr;
    CSimulatorProcess* m_text = nullptr;
    CTriggerWidget* m_trigger = nullptr;
    CChannelsWidget* m_channels = nullptr;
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
    const viewtest::Views views = viewtest::WindowViews(m_win->Window());
    m_trigger = views.trigger;
    m_channels = views.channels;
    QVERIFY(m_trigger && m_channels && views.switches);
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

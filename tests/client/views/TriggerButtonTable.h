// The trigger view's row buttons inside the real main window, checked
// against a table. A case names a running mode of a controller and, per
// trigger input, the device's enable and trigger-active states and what the
// input's button must show (its text, and + pressable or - not) while the
// input's Enable box is checked and while it is unchecked. Fire carries the
// software-trigger tooltip, Start and Stop the listening one.
//
// The check plays every path that can change what a button shows: a Read
// after the device changed, a second Read, selecting another controller and
// this one again, each Enable box and the off-time box toggled and back,
// every mode of the mode box and back, a parameter file saved and loaded.
// After each it compares all buttons with the table. Then it presses: a
// button that can never be pressed outside the software-trigger modes
// changes nothing on the device even when the program itself emits its
// click, Fire makes the device count a trigger, and Start/Stop flips that
// input's trigger-active state on the device and at once on the button.
#ifndef KXCLIENT_TRIGGERBUTTONTABLE_H
#define KXCLIENT_TRIGGERBUTTONTABLE_H

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QVector>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <iterator>

#include "ViewTestSupport.h"
#include "support/ClientWindow.h"
#include "views/TriggerWidget.h"
#include "window/UserPrompt.h"

namespace buttontable {

// One trigger input of a case: the device's states and the button expected
// with the Enable box checked and unchecked ("Start+", "Fire-", ...).
struct Input
{
    bool enabled = false;
    bool active = false;
    QString whenChecked;
    QString whenUnchecked;
};

inline void AddColumns()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("mode");
    // Per input: "<on|off> <active|inactive>: <checked> <unchecked>".
    QTest::addColumn<QStringList>("inputs");
}

// The inputs of a table row; false (with the test failed) on a misspelt one.
inline bool ParseInputs(const QStringList& specs, QVector<Input>* inputs)
{
    const QRegularExpression form(
        "^(on|off) (active|inactive): ((Fire|Start|Stop)[+-]) ((Fire|Start|Stop)[+-])$");
    for (const QString& spec : specs) {
        const QRegularExpressionMatch match = form.match(spec);
        if (!match.hasMatch()) {
            QTest::qVerify(false, "ParseInputs", qPrintable("bad input: " + spec), __FILE__,
                           __LINE__);
            return false;
        }
        Input input;
        input.enabled = match.captured(1) == "on";
        input.active = match.captured(2) == "active";
        input.whenChecked = match.captured(3);
        input.whenUnchecked = match.captured(5);
        *inputs << input;
    }
    return true;
}

// --- The simulated device, by family --------------------------------------

inline QString Family(kxtest::CSimulatorProcess& sim)
{
    return sim.ReadyInfo().value("family").toString();
}

// The number a text or serial device gives a running mode on the wire: the
// modes in this order count from 0.
inline int WireModeNumber(int mode)
{
    const int order[] = {RM_OFF,
                         RM_EXTERNAL_TRIGGER,
                         RM_CONTINUOUS,
                         RM_SOFTWARE_TRIGGER,
                         RM_EXTERNAL_SWITCH,
                         RM_INTERNAL_TRIGGER};
    const int* found = std::find(std::begin(order), std::end(order), mode);
    return found == std::end(order) ? 0 : int(found - std::begin(order));
}

// Sets the device's running mode and, where the family holds them, the
// enable and trigger-active state of each input. The serial family holds
// neither: its inputs are always enabled and active.
inline void SetDevice(kxtest::CSimulatorProcess& sim, int mode, const QVector<Input>& inputs)
{
    const QString family = Family(sim);
    if (family == "text") {
        QJsonObject triggers;
        for (int i = 0; i < inputs.size(); ++i)
            triggers.insert(QString::number(i),
                            QJsonObject{{"enable", inputs[i].enabled ? 1 : 0},
                                        {"flags", 1 | (inputs[i].active ? 2 : 0)}});
        QVERIFY(kxtest::SimSet(sim, {{"mode", WireModeNumber(mode)}, {"triggers", triggers}}));
    } else if (family == "binary") {
        QJsonArray memory{QJsonObject{{"address", 0}, {"u32", mode}}};
        for (int i = 0; i < inputs.size(); ++i) {
            memory << QJsonObject{{"address", 72 + 4 * i}, {"u32", inputs[i].enabled ? 1 : 0}};
            memory << QJsonObject{{"address", 104 + 4 * i}, {"u32", inputs[i].active ? 1 : 0}};
        }
        QVERIFY(kxtest::SimSet(sim, {{"memory", memory}}));
    } else {
        for (const Input& input : inputs)
            QVERIFY2(input.enabled && input.active, "a serial device's inputs are on and active");
        QVERIFY(kxtest::SimSet(sim, {{"values", QJsonObject{{"M", WireModeNumber(mode)}}}}));
    }
}

// The trigger-active state of each input as the device holds it.
inline QVector<bool> DeviceActive(kxtest::CSimulatorProcess& sim, int count)
{
    QVector<bool> active;
    const QString family = Family(sim);
    if (family == "text") {
        const QJsonArray triggers = kxtest::SimState(sim).value("triggers").toArray();
        for (int i = 0; i < count; ++i)
            active << ((triggers.at(i).toObject().value("flags").toInt() & 2) != 0);
    } else if (family == "binary") {
        const QByteArray image = viewtest::Image(sim);
        for (int i = 0; i < count; ++i)
            active << (viewtest::U32(image, 104 + 4 * i) == 1);
    } else {
        active.fill(true, count);
    }
    return active;
}

// Software triggers the device counted.
inline int DeviceTriggers(kxtest::CSimulatorProcess& sim)
{
    if (Family(sim) == "serial")
        return kxtest::SimState(sim).value("triggers").toInt();
    return viewtest::SoftwareTriggers(sim);
}

// --- The window -------------------------------------------------------------

// The controller a case runs on: its device, its row in the window, another
// controller to select in between (none when empty), and a file name for the
// parameter file step.
struct Target
{
    kxtest::CClientWindow* win = nullptr;
    kxtest::CSimulatorProcess* sim = nullptr;
    QString connection;
    QString other;
    QString paramFile;
};

class CButtonCheck
{
public:
    CButtonCheck(const Target& target, int mode, const QVector<Input>& inputs)
        : m_t(target), m_mode(mode), m_inputs(inputs)
    {
        for (const Input& input : inputs) {
            m_checked << input.enabled;
            m_active << input.active;
        }
    }

    // Runs the whole check; stops at the first failure.
    void Run()
    {
        kxlib::CUserPrompt::Reset();
        Prepare();
        if (QTest::currentTestFailed())
            return;
        const std::function<void()> steps[] = {[this]() { Reads(); },
                                               [this]() { Reselect(); },
                                               [this]() { ToggleEnableBoxes(); },
                                               [this]() { ToggleOffTime(); },
                                               [this]() { CycleModeBox(); },
                                               [this]() { SaveAndLoad(); },
                                               [this]() { PressNeverPressable(); },
                                               [this]() { PressPressable(); }};
        for (const auto& step : steps) {
            step();
            if (QTest::currentTestFailed())
                return;
        }
    }

private:
    kxlib::CTriggerWidget* View() const
    {
        return m_t.win->Window().findChild<kxlib::CTriggerWidget*>();
    }
    int GridRow(int i) const { return 2 + (m_fsbl ? 2 * i : i); }
    QPushButton* Button(int i) const { return viewtest::Cell<QPushButton>(View(), GridRow(i), 6); }
    QCheckBox* EnableBox(int i) const { return viewtest::Cell<QCheckBox>(View(), GridRow(i), 0); }

    static QString ToolTipKind(const QString& toolTip)
    {
        if (toolTip.contains("Send software trigger on this channel."))
            return "fire";
        if (toolTip.contains("Start/stop listening to trigger input"))
            return "listen";
        return "other";
    }

    // Each button as its view sets it (the window greys the whole view while
    // a chain runs): box state, text, + or -, tooltip kind.
    QStringList Shown() const
    {
        QStringList shown;
        for (int i = 0; i < m_inputs.size(); ++i) {
            const QPushButton* b = Button(i);
            const QCheckBox* box = EnableBox(i);
            shown << (b && box ? QStringLiteral("%1: %2%3 %4")
                                     .arg(box->isChecked() ? "checked" : "unchecked")
                                     .arg(b->text())
                                     .arg(b->isEnabledTo(View()) ? '+' : '-')
                                     .arg(ToolTipKind(b->toolTip()))
                               : QStringLiteral("missing"));
        }
        return shown;
    }

    // The table's button for the box state the test expects; a Start/Stop
    // input whose state a press flipped reads the other way.
    QString ExpectedButton(int i) const
    {
        QString button = m_checked[i] ? m_inputs[i].whenChecked : m_inputs[i].whenUnchecked;
        if (m_active[i] != m_inputs[i].active) {
            if (button.startsWith("Start"))
                button.replace(0, 5, "Stop");
            else if (button.startsWith("Stop"))
                button.replace(0, 4, "Start");
        }
        return button;
    }

    QStringList Expected() const
    {
        QStringList expected;
        for (int i = 0; i < m_inputs.size(); ++i) {
            const QString button = ExpectedButton(i);
            expected << QStringLiteral("%1: %2 %3")
                            .arg(m_checked[i] ? "checked" : "unchecked")
                            .arg(button)
                            .arg(button.startsWith("Fire") ? "fire" : "listen");
        }
        return expected;
    }

    void Compare(const QString& step) const
    {
        const QStringList shown = Shown();
        const QStringList expected = Expected();
        QVERIFY2(shown == expected,
                 qPrintable(QStringLiteral("after %1:\n   shown    %2\n   "
                                           "expected %3")
                                .arg(step, shown.join(" | "), expected.join(" | "))));
    }

    void Read()
    {
        QVERIFY(m_t.win->Press(m_t.connection, "m_readButton"));
        QVERIFY(m_t.win->WaitChainEnd());
        QVERIFY2(!m_t.win->LastOpFailed(), qPrintable(m_t.win->LastOpText()));
    }

    void Select(const QString& connection)
    {
        QVERIFY(m_t.win->Select(connection));
        QVERIFY(m_t.win->WaitChainEnd());
    }

    // A box the user can reach is clicked; one the mode has disabled is
    // changed as the program changes it (the mode box does), which runs the
    // same slot.
    static void Toggle(QCheckBox* box)
    {
        if (box->isEnabled())
            box->click();
        else
            box->toggle();
    }

    // The device first with every input on and active, read; then in the
    // case's state. The first Read of the case thus changes Enable boxes,
    // as a Read after a change on the device does.
    void Prepare()
    {
        QVector<Input> allOn = m_inputs;
        for (Input& input : allOn)
            input.enabled = input.active = true;
        const std::function<void()> steps[] = {
            [this]() { Select(m_t.connection); },
            [this, allOn]() { SetDevice(*m_t.sim, m_mode, allOn); }, [this]() { Read(); },
            [this]() { SetDevice(*m_t.sim, m_mode, m_inputs); }};
        for (const auto& step : steps) {
            step();
            if (QTest::currentTestFailed())
                return;
        }
        m_fsbl = !m_t.win->Selected()->GetFsblVersion().empty();
    }

    void Reads()
    {
        for (const char* read : {"the first Read", "a second Read"}) {
            Read();
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(int(m_t.win->Selected()->GetRunningMode()), m_mode);
            Compare(read);
            if (QTest::currentTestFailed())
                return;
        }
    }

    void Reselect()
    {
        if (m_t.other.isEmpty())
            return;
        Select(m_t.other);
        if (QTest::currentTestFailed())
            return;
        Select(m_t.connection);
        if (QTest::currentTestFailed())
            return;
        Compare("selecting another controller and this one again");
    }

    void ToggleEnableBoxes()
    {
        for (int i = 0; i < m_inputs.size(); ++i) {
            for (int twice = 0; twice < 2; ++twice) {
                Toggle(EnableBox(i));
                m_checked[i] = !m_checked[i];
                Compare(QStringLiteral("Trigger %1 %2")
                            .arg(i + 1)
                            .arg(m_checked[i] ? "checked" : "unchecked"));
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }

    void ToggleOffTime()
    {
        QCheckBox* offTime = View()->findChild<QCheckBox*>("m_offTimeCB");
        QVERIFY(offTime);
        for (int twice = 0; twice < 2; ++twice) {
            Toggle(offTime);
            Compare(QStringLiteral("the off-time box %1")
                        .arg(offTime->isChecked() ? "checked" : "unchecked"));
            if (QTest::currentTestFailed())
                return;
        }
    }

    // The mode box changes what may be edited, not the mode a press acts
    // by: that is the controller's until a send.
    void CycleModeBox()
    {
        QComboBox* modes = m_t.win->Child<QComboBox>("m_modeCB");
        QVERIFY(modes);
        const int own = modes->findData(m_mode);
        QVERIFY(own >= 0);
        for (int i = 0; i < modes->count(); ++i) {
            if (i == own)
                continue;
            modes->setCurrentIndex(i);
            Compare("choosing " + modes->itemText(i) + " in the mode box");
            if (QTest::currentTestFailed())
                return;
            modes->setCurrentIndex(own);
            Compare("choosing the controller's mode in the mode box again");
            if (QTest::currentTestFailed())
                return;
        }
    }

    void SaveAndLoad()
    {
        QPushButton* save = m_t.win->Child<QPushButton>("m_saveButton");
        QPushButton* open = m_t.win->Child<QPushButton>("m_openButton");
        QVERIFY(save && save->isEnabled() && open && open->isEnabled());
        kxlib::CUserPrompt::PresetFileName(m_t.paramFile);
        save->click();
        kxlib::CUserPrompt::PresetFileName(m_t.paramFile);
        open->click();
        QVERIFY2(kxlib::CUserPrompt::TakeShown().isEmpty(), "a warning about the file");
        Compare("loading a parameter file");
    }

    // Outside the software-trigger modes, a button that no Enable box makes
    // pressable writes nothing when the program emits its click.
    void PressNeverPressable()
    {
        if (m_mode == RM_SOFTWARE_TRIGGER)
            return;
        for (int i = 0; i < m_inputs.size() && !QTest::currentTestFailed(); ++i) {
            if (m_inputs[i].whenChecked.endsWith('+') || m_inputs[i].whenUnchecked.endsWith('+'))
                continue;
            const QVector<bool> before = DeviceActive(*m_t.sim, m_inputs.size());
            const int triggers = DeviceTriggers(*m_t.sim);
            emit Button(i)->clicked();
            QVERIFY(m_t.win->WaitChainEnd());
            QVERIFY2(DeviceActive(*m_t.sim, m_inputs.size()) == before,
                     qPrintable(QStringLiteral("emitted click of button %1 wrote the device's "
                                               "trigger-active states")
                                    .arg(i + 1)));
            QCOMPARE(DeviceTriggers(*m_t.sim), triggers);
        }
    }

    // Each pressable button does what it says, on the device and at once in
    // the window.
    void PressPressable()
    {
        for (int i = 0; i < m_inputs.size() && !QTest::currentTestFailed(); ++i) {
            const QString button = ExpectedButton(i);
            if (!button.endsWith('+'))
                continue;
            const QVector<bool> before = DeviceActive(*m_t.sim, m_inputs.size());
            const int triggers = DeviceTriggers(*m_t.sim);
            QTest::mouseClick(Button(i), Qt::LeftButton);
            if (button.startsWith("Fire")) {
                QTRY_COMPARE(DeviceTriggers(*m_t.sim), triggers + 1);
                QCOMPARE(DeviceActive(*m_t.sim, m_inputs.size()), before);
            } else {
                m_active[i] = !m_active[i];
                Compare(QStringLiteral("pressing %1 %2").arg(button.chopped(1)).arg(i + 1));
                if (QTest::currentTestFailed())
                    return;
                QVector<bool> flipped = before;
                flipped[i] = !flipped[i];
                QCOMPARE(DeviceActive(*m_t.sim, m_inputs.size()), flipped);
                QCOMPARE(DeviceTriggers(*m_t.sim), triggers);
            }
            QVERIFY(m_t.win->WaitChainEnd());
            QVERIFY2(!m_t.win->LastOpFailed(), qPrintable(m_t.win->LastOpText()));
            Compare(QStringLiteral("the status read after pressing %1 %2")
                        .arg(button.chopped(1))
                        .arg(i + 1));
        }
    }

    Target m_t;
    int m_mode = 0;
    QVector<Input> m_inputs;
    QVector<bool> m_checked;
    QVector<bool> m_active;
    bool m_fsbl = false;
};

// The check of one table row on `target`.
inline void Check(const Target& target, int mode, const QStringList& specs)
{
    QVector<Input> inputs;
    if (ParseInputs(specs, &inputs))
        CButtonCheck(target, mode, inputs).Run();
}

} // namespace buttontable

#endif

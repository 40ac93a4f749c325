// What the parameter view tests share on top of the client test support:
// simulated controllers with identities of their own, the views attached and
// sent as the main window does it, what the devices received, and access to
// the widgets of a view by their place in its grid.
#ifndef KXCLIENT_VIEWTESTSUPPORT_H
#define KXCLIENT_VIEWTESTSUPPORT_H

#include <QAbstractSpinBox>
#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLayoutItem>
#include <QStringList>
#include <QtEndian>
#include <QtTest>

#include <cstring>
#include <string>

#include "binding/KxLibInterfaces.h"
#include "support/ClientSimulators.h"
#include "support/LoopbackRange.h"
#include "support/SimulatedControllers.h"
#include "support/SimulatorProcess.h"
#include "views/ChannelsWidget.h"
#include "views/ControllerSettingsWidget.h"
#include "views/SwitchesWidget.h"
#include "views/TriggerWidget.h"
#include "window/KxLibClient.h"
#include "window/UserPrompt.h"

namespace viewtest {

using kxclienttest::ConnectAndRead;
using kxclienttest::Ipv4;
using kxclienttest::Listed;
using kxclienttest::Run;
using kxlib::IKxController;
using kxtest::CSimulatorProcess;
using kxtest::SimClearReceived;
using kxtest::SimCommand;
using kxtest::SimSet;
using kxtest::SimState;
using kxtest::SimTextLines;
using kxtest::UniqueLoopbackAddress;

// Triggers counted while "Repeated 10Hz" ran for `ms`: one per 100 ms and
// never more, though a loaded machine may deliver the GUI timer's ticks late
// (a late tick is no fault, a missing repetition or a faster rate is).
inline bool TenHertzCount(int fired, qint64 ms)
{
    const int ticks = int(ms / 100);
    return fired >= ticks / 2 && fired >= 2 && fired <= ticks + 1;
}

// A text-family device serving TCP and discovery on `address`, with its own
// MAC address (its serial number; two devices with one MAC are one for a
// search).
inline bool StartText(CSimulatorProcess& sim, const QString& address, const QString& mac,
                      int triggers = 2, int channels = 4, int supplies = 1)
{
    return kxclienttest::StartTextController(sim, address, "PELKX", triggers, channels, supplies)
           && SimSet(sim, {{"identity", QJsonObject{{"mac", mac}}}});
}

// A binary-family device serving TCP and discovery on `address`, with its
// own serial number and MAC address and the identity fields given.
inline bool StartBinary(CSimulatorProcess& sim, const QString& address, const QString& model,
                        const QString& serial, const QString& mac, QJsonObject identity = {})
{
    identity.insert("mac", mac);
    return kxclienttest::StartBinaryController(sim, address, model, serial)
           && SimSet(sim, {{"identity", identity}});
}

// The main window the views live in, with every question scripted, and the
// library started (the window starts it too; a second start keeps the first).
inline kxlib::CKxLibClient* NewWindowAndLibrary()
{
    kxlib::CUserPrompt::SetScripted(true);
    kxlib::CKxLibClient* window = new kxlib::CKxLibClient;
    kxlib::InitKxLibAPI();
    return window;
}

// Searches addresses 1..count of this program's loopback range, then connects
// and reads the controller at each address: the handles in address order, a
// null one where that failed.
inline QList<IKxController> FindAndReadAll(int count)
{
    QList<IKxController> found;
    kxlib::IKxLibAPI api = kxlib::GetKxLibAPI();
    const bool searched = api
                          && api->FindControllersOnIp("*", Ipv4(UniqueLoopbackAddress(1)),
                                                      Ipv4(UniqueLoopbackAddress(count)));
    for (int i = 1; i <= count; ++i)
        found << (searched ? ConnectAndRead(api, UniqueLoopbackAddress(i)) : IKxController());
    return found;
}

// The parameter views a test drives, attached to one controller the way the
// main window attaches them. A view left null takes no part; the controller
// settings view is filled and sent only for a controller with an FSBL
// version, as in the window.
struct Views
{
    kxlib::CTriggerWidget* trigger = nullptr;
    kxlib::CChannelsWidget* channels = nullptr;
    kxlib::CSwitchesWidget* switches = nullptr;
    kxlib::CControllerSettingsWidget* settings = nullptr;
};

// The views of the main window (the controller settings view included).
inline Views WindowViews(const kxlib::CKxLibClient& window)
{
    return {window.findChild<kxlib::CTriggerWidget*>(), window.findChild<kxlib::CChannelsWidget*>(),
            window.findChild<kxlib::CSwitchesWidget*>(),
            window.findChild<kxlib::CControllerSettingsWidget*>()};
}

// Reads everything from the device into the model, then connects every view,
// gives it the running mode and fills it from the model. False when the read
// failed (the views are then left alone).
inline bool AttachViews(const Views& v, const IKxController& c)
{
    if (!Run(c, TR_READ_ALL))
        return false;
    const int mode = c->GetRunningMode();
    const bool fsbl = !c->GetFsblVersion().empty();
    if (v.trigger)
        v.trigger->ConnectModel(c);
    if (v.channels)
        v.channels->ConnectModel(c);
    if (v.switches)
        v.switches->ConnectModel(c);
    if (v.settings)
        v.settings->ConnectModel(c);
    if (v.trigger) {
        v.trigger->SetEnableDisableTrg(mode);
        v.trigger->UpdateTriggerState();
    }
    if (v.channels)
        v.channels->SetEnableDisableChannels(mode);
    if (v.switches)
        v.switches->SetEnableDisableSwitches(mode);
    if (v.trigger)
        v.trigger->GetParamsFromModel(c);
    if (v.channels)
        v.channels->GetParamsFromModel(c);
    if (v.switches)
        v.switches->GetParamsFromModel(c);
    if (v.settings && fsbl)
        v.settings->GetParamsFromModel(c);
    return true;
}

inline void DetachViews(const Views& v, const IKxController& c)
{
    if (v.trigger)
        v.trigger->DisconnectModel(c);
    if (v.channels)
        v.channels->DisconnectModel(c);
    if (v.switches)
        v.switches->DisconnectModel(c);
    if (v.settings)
        v.settings->DisconnectModel(c);
}

// Writes the views into the model and the model to the device, as the main
// window's Send does.
inline bool SendViews(const Views& v, const IKxController& c)
{
    if (v.trigger)
        v.trigger->SetParamsToModel(c);
    if (v.channels)
        v.channels->SetParamsToModel(c);
    if (v.switches)
        v.switches->SetParamsToModel(c);
    if (v.settings && !c->GetFsblVersion().empty())
        v.settings->SetParamsToModel(c);
    return Run(c, TR_WRITE_PARAMS);
}

// Software triggers the device counted, and the requests it received in
// order: a text device's lines; a binary device's "trigger", "read
// <address>", "write <address>", "save".
inline int SoftwareTriggers(CSimulatorProcess& sim)
{
    if (sim.ReadyInfo().value("family").toString() == "text")
        return SimState(sim).value("sw_triggers").toArray().size();
    return SimCommand(sim, "received").value("triggers").toArray().size();
}
inline QStringList Requests(CSimulatorProcess& sim)
{
    if (sim.ReadyInfo().value("family").toString() == "text")
        return SimTextLines(sim);
    QStringList out;
    for (const QJsonValue& v : kxtest::SimReceived(sim)) {
        const QJsonObject r = v.toObject();
        const QString cmd = r.value("cmd").toString();
        out << (r.contains("address") && cmd != "trigger"
                    ? QStringLiteral("%1 %2").arg(cmd).arg(r.value("address").toInt())
                    : cmd);
    }
    return out;
}

// The widget in a cell of a view's grid (null when the cell is empty or holds
// another kind of widget).
template <class T>
T* Cell(QWidget* view, int row, int column)
{
    QGridLayout* grid = qobject_cast<QGridLayout*>(view->layout());
    QLayoutItem* item = grid ? grid->itemAtPosition(row, column) : nullptr;
    return item ? qobject_cast<T*>(item->widget()) : nullptr;
}

// Types a value into a spin box as a user would: select all, type, Enter.
inline void Type(QAbstractSpinBox* box, const QString& text)
{
    QVERIFY(box != nullptr);
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Enter);
}

// The binary-family device memory, its little-endian fields, and writes to it.
inline QByteArray Image(CSimulatorProcess& sim)
{
    return QByteArray::fromHex(SimState(sim).value("image").toString().toLatin1());
}
inline void SetMemory(CSimulatorProcess& sim, int address, const char* kind,
                      const QJsonValue& value)
{
    SimSet(sim, {{"memory",
                  QJsonArray{QJsonObject{{"address", address}, {QLatin1String(kind), value}}}}});
}
inline quint32 U32(const QByteArray& image, int address)
{
    return address + 4 <= image.size() ? qFromLittleEndian<quint32>(image.constData() + address)
                                       : 0xDEADBEEF;
}
inline qint32 I32(const QByteArray& image, int address)
{
    return static_cast<qint32>(U32(image, address));
}
inline float F32(const QByteArray& image, int address)
{
    const quint32 bits = U32(image, address);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Every editable value a view shows, as "row,column=text" by its place in the
// view's grid; the trigger-active boxes and the measured labels are status,
// not values.
inline QStringList EditableValues(QWidget* view)
{
    QStringList values;
    QGridLayout* grid = view ? qobject_cast<QGridLayout*>(view->layout()) : nullptr;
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

// What the main window shows of the selected controller's values: its mode
// box ("mode=<text>") and the editable values of the trigger, channels and
// switches views.
inline QStringList ShownValues(const kxlib::CKxLibClient& window)
{
    const QComboBox* modes = window.findChild<QComboBox*>("m_modeCB");
    const Views views = WindowViews(window);
    QStringList values{QStringLiteral("mode=") + (modes ? modes->currentText() : "(no box)")};
    values << EditableValues(views.trigger) << EditableValues(views.channels)
           << EditableValues(views.switches);
    return values;
}

// The device's running mode, trigger enables and times, currents and
// voltage, as a text-family or binary-family simulator holds them.
inline QStringList DeviceParameters(CSimulatorProcess& sim)
{
    QStringList values;
    if (sim.ReadyInfo().value("family").toString() == "text") {
        const QJsonObject state = SimState(sim);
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
        return values;
    }
    // The binary device's memory: mode at 0, enables at 72, the five times
    // of each trigger from 120, currents from 56, voltage at 8.
    const QByteArray image = Image(sim);
    values << QStringLiteral("mode %1").arg(U32(image, 0));
    for (int t = 0; t < 2; ++t) {
        QString trigger = QStringLiteral("trigger enable %1 times").arg(U32(image, 72 + 4 * t));
        for (int time = 120; time <= 184; time += 16)
            trigger += QStringLiteral(" %1").arg(U32(image, time + 4 * t));
        values << trigger;
    }
    for (int c = 0; c < 2; ++c)
        values << QStringLiteral("channel %1 A").arg(double(F32(image, 56 + 4 * c)));
    values << QStringLiteral("supply %1 V").arg(double(F32(image, 8)));
    return values;
}

// Sets fields of one item ("triggers", "channels", "supplies") of a
// text-family device.
inline void SetTextItem(CSimulatorProcess& sim, const char* kind, int index,
                        const QJsonObject& fields)
{
    SimSet(sim, {{QLatin1String(kind), QJsonObject{{QString::number(index), fields}}}});
}

} // namespace viewtest

#endif

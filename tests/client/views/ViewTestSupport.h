// What the parameter view tests share on top of the client test support:
// simulated controllers with identities of their own, the views attached and
// sent as the main window does it, what the devices received, and access to
// the widgets of a view by their place in its grid.
#ifndef KXCLIENT_VIEWTESTSUPPORT_H
#define KXCLIENT_VIEWTESTSUPPORT_H

#include <QAbstractSpinBox>
#include <QByteArray>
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

// Sets fields of one item ("triggers", "channels", "supplies") of a
// text-family device.
inline void SetTextItem(CSimulatorProcess& sim, const char* kind, int index,
                        const QJsonObject& fields)
{
    SimSet(sim, {{QLatin1String(kind), QJsonObject{{QString::number(index), fields}}}});
}

} // namespace viewtest

#endif

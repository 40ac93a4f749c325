// What the parameter view tests share: simulated controllers on loopback
// addresses of this test process, found and read by the real library through
// the program's binding, and access to the widgets of a view by their place
// in its grid.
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
#include "support/SimulatedControllers.h"
#include "support/SimulatorProcess.h"

namespace viewtest {

using kxlib::IKxController;
using kxtest::CSimulatorProcess;

// A loopback address of this test program's own range (index 1..16).
inline QString Address(int index)
{
    return kxclienttest::LoopbackAddress(index);
}

// Triggers counted while "Repeated 10Hz" ran for `ms`: one per 100 ms and
// never more, though a loaded machine may deliver the GUI timer's ticks late
// (a late tick is no fault, a missing repetition or a faster rate is).
inline bool TenHertzCount(int fired, qint64 ms)
{
    const int ticks = int(ms / 100);
    return fired >= ticks / 2 && fired >= 2 && fired <= ticks + 1;
}

// One command the test needs to succeed; a refusal fails the test (not
// fatally) with the command's name. Returns the answer.
inline QJsonObject Cmd(CSimulatorProcess& sim, const QString& name, const QJsonObject& args = {})
{
    const QJsonObject reply = sim.Command(name, args);
    QTest::qVerify(reply.value("ok").toBool(), "simulator command", qPrintable(name), __FILE__, __LINE__);
    return reply;
}

// The device's state ("get") and a change of named parts of it ("set").
inline QJsonObject State(CSimulatorProcess& sim)
{
    return Cmd(sim, "get").value("state").toObject();
}
inline void SetState(CSimulatorProcess& sim, const QJsonObject& state)
{
    Cmd(sim, "set", {{"state", state}});
}

// A text-family device serving TCP and discovery on `address`, with its own
// MAC address (its serial number; two devices with one MAC are one for a
// search).
inline bool StartText(CSimulatorProcess& sim, const QString& address, const QString& mac, int triggers = 2,
                      int channels = 4, int supplies = 1)
{
    return kxclienttest::StartTextController(sim, address, "PELKX", triggers, channels, supplies)
           && kxclienttest::SimOk(sim, "set", {{"state", QJsonObject{{"identity", QJsonObject{{"mac", mac}}}}}});
}

// A binary-family device serving TCP and discovery on `address`, with its
// own serial number and MAC address and the identity fields given.
inline bool StartBinary(CSimulatorProcess& sim, const QString& address, const QString& model, const QString& serial,
                        const QString& mac, QJsonObject identity = {})
{
    identity.insert("mac", mac);
    return kxclienttest::StartBinaryController(sim, address, model, serial)
           && kxclienttest::SimOk(sim, "set", {{"state", QJsonObject{{"identity", identity}}}});
}

// The controller the library lists for `address` (null when none).
inline IKxController Listed(const QString& address)
{
    kxlib::IKxLibAPI api = kxlib::GetKxLibAPI();
    if (!api)
        return IKxController();
    for (const IKxController& c : api->GetAllControllers())
        if (c && c->GetConnectionParam(0) == address.toStdString())
            return c;
    return IKxController();
}

inline bool Run(IKxController c, Transaction transaction)
{
    return c && c->BeginTransaction(transaction) && c->WaitForTransaction();
}

// Connects the controller at `address` and reads everything from it.
inline IKxController ConnectAndRead(const QString& address)
{
    IKxController c = Listed(address);
    if (!c || !c->Connect() || !Run(c, TR_READ_ALL))
        return IKxController();
    return c;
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
    return QByteArray::fromHex(State(sim).value("image").toString().toLatin1());
}
inline void SetMemory(CSimulatorProcess& sim, int address, const char* kind, const QJsonValue& value)
{
    SetState(sim, {{"memory", QJsonArray{QJsonObject{{"address", address}, {QLatin1String(kind), value}}}}});
}
inline quint32 U32(const QByteArray& image, int address)
{
    return address + 4 <= image.size() ? qFromLittleEndian<quint32>(image.constData() + address) : 0xDEADBEEF;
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
inline void SetTextItem(CSimulatorProcess& sim, const char* kind, int index, const QJsonObject& fields)
{
    SetState(sim, {{QLatin1String(kind), QJsonObject{{QString::number(index), fields}}}});
}

// The requests a text- or serial-family device received (its lines).
inline QStringList ReceivedLines(CSimulatorProcess& sim)
{
    QStringList lines;
    for (const QJsonValue& v : Cmd(sim, "received").value("received").toArray())
        lines << v.toString();
    return lines;
}

} // namespace viewtest

#endif

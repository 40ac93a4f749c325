// What the parameter view tests share: simulated controllers on loopback
// addresses of this test process, found and read by the real library through
// the program's binding, and access to the widgets of a view by their place
// in its grid.
#ifndef KXCLIENT_VIEWTESTSUPPORT_H
#define KXCLIENT_VIEWTESTSUPPORT_H

#include <QAbstractSpinBox>
#include <QByteArray>
#include <QGridLayout>
#include <QHostAddress>
#include <QJsonObject>
#include <QLayoutItem>
#include <QStringList>
#include <QtEndian>
#include <QtTest>

#include <unistd.h>

#include <cstring>
#include <string>

#include "binding/KxLibInterfaces.h"
#include "support/SimulatorProcess.h"

namespace viewtest {

using kxlib::IKxController;
using kxtest::CSimulatorProcess;

// A loopback address of this process's own (index 1..16), so that test
// programs running at once each serve port 30313 on addresses of their own.
inline QString Address(int index)
{
    const int pid = static_cast<int>(getpid());
    return QStringLiteral("127.%1.%2.%3").arg(100 + pid % 100).arg((pid / 100) % 250 + 1).arg(index);
}

inline unsigned int Ip(const QString& dotted)
{
    return QHostAddress(dotted).toIPv4Address();
}

// One command the test needs to succeed; a refusal fails the test (not
// fatally) with the command's name.
inline QJsonObject Cmd(CSimulatorProcess& sim, const QString& name, const QJsonObject& args = {})
{
    const QJsonObject reply = sim.Command(name, args);
    QTest::qVerify(reply.value("ok").toBool(), "simulator command", qPrintable(name), __FILE__, __LINE__);
    return reply;
}

// A text-family device serving TCP and discovery on `address`, reporting that
// address and its own MAC address (its serial number).
inline bool StartText(CSimulatorProcess& sim, const QString& address, const QString& mac,
                      const QStringList& extra = {})
{
    if (!sim.Start("text_controller.py", QStringList{"--address", address, "--udp", "--udp-bind", address} + extra,
                   10.0, false))
        return false;
    const QString ip = QStringLiteral("%1").arg(Ip(address), 8, 16, QLatin1Char('0')).toUpper();
    return sim.Command("set", {{"state", QJsonObject{{"identity", QJsonObject{{"ip", ip}, {"mac", mac}}}}}})
        .value("ok")
        .toBool();
}

// A binary-family device serving TCP and discovery on `address`, with its
// own serial number and MAC address and the identity fields given.
inline bool StartBinary(CSimulatorProcess& sim, const QString& address, const QString& serial, const QString& mac,
                        QJsonObject identity = {}, const QStringList& extra = {})
{
    if (!sim.Start("binary_controller.py",
                   QStringList{"--address", address, "--udp-bind", address, "--serial", serial} + extra, 10.0, false))
        return false;
    identity.insert("mac", mac);
    return sim.Command("set_identity", identity).value("ok").toBool();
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

// The binary-family device memory and its little-endian fields.
inline QByteArray Image(CSimulatorProcess& sim)
{
    return QByteArray::fromHex(Cmd(sim, "get_image").value("image").toString().toLatin1());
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
    const QJsonObject items{{QString::number(index), fields}};
    Cmd(sim, "set", {{"state", QJsonObject{{QLatin1String(kind), items}}}});
}

// The text-family device's state ("get").
inline QJsonObject TextState(CSimulatorProcess& sim)
{
    return Cmd(sim, "get").value("state").toObject();
}

} // namespace viewtest

#endif

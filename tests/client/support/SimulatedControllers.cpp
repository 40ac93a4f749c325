/*
 * Brings simulated devices up and reaches them through the library. A simulator is started and
 * told which address to report, a range search makes the library list it, and the listed handle is
 * then connected and read. Failures come back as false or a null handle, which the later steps
 * accept, so a test can check just the final result.
 */
#include "support/SimulatedControllers.h"

#include "support/ClientSimulators.h"
#include "support/LoopbackRange.h"

#include <QHostAddress>
#include <QtTest>

namespace kxclienttest {

kxlib::IKxLibAPI StartLibrary(double timeout)
{
    kxlib::InitKxLibAPI();
    kxlib::IKxLibAPI api = kxlib::GetKxLibAPI();
    if (api)
        api->SetOperationTimeout(timeout);
    return api;
}

unsigned int Ipv4(const QString& dotted)
{
    return QHostAddress(dotted).toIPv4Address();
}

QString Hex32(const QString& dotted)
{
    return QStringLiteral("%1").arg(Ipv4(dotted), 8, 16, QLatin1Char('0')).toUpper();
}

bool StartTextController(kxtest::CSimulatorProcess& sim, const QString& address,
                         const QString& model, int triggers, int channels, int supplies)
{
    const QStringList args = {"--model",    model,
                              "--triggers", QString::number(triggers),
                              "--channels", QString::number(channels),
                              "--supplies", QString::number(supplies),
                              "--udp",      "--udp-bind",
                              address,      "--address",
                              address};
    if (!sim.Start("text_controller.py", args, 10.0, false))
        return false;
    // The device reports the address it serves.
    return kxtest::SimSet(sim, {{"identity", QJsonObject{{"ip", Hex32(address)}}}});
}

bool StartBinaryController(kxtest::CSimulatorProcess& sim, const QString& address,
                           const QString& model, const QString& serial)
{
    if (!sim.Start("binary_controller.py",
                   {"--address", address, "--udp-bind", address, "--model", model, "--serial",
                    serial, "--no-pty"},
                   10.0, false))
        return false;
    // This family takes the address dotted and under "network", where the text family takes hex
    // digits under "identity".
    return kxtest::SimSet(sim, {{"network", QJsonObject{{"ip", address}}}});
}

kxlib::IKxController Listed(kxlib::IKxLibAPI api, const QString& connection)
{
    if (!api)
        return kxlib::IKxController();
    for (const kxlib::IKxController& c : api->GetAllControllers()) {
        // The comparison is textual, so the caller must spell the address as the library does.
        if (c && QString::fromStdString(c->GetConnectionParam(0)) == connection)
            return c;
    }
    return kxlib::IKxController();
}

bool Run(kxlib::IKxController c, Transaction transaction)
{
    // The order matters: the wait is reached only when the transaction was accepted.
    return c && c->BeginTransaction(transaction) && c->WaitForTransaction();
}

kxlib::IKxController FindAndRead(kxlib::IKxLibAPI api, int first, int last, const QString& address)
{
    // `first` and `last` are slots of the loopback range, turned into numeric addresses here,
    // while `address` stays text for the lookup.
    if (!api
        || !api->FindControllersOnIp("*", Ipv4(kxtest::UniqueLoopbackAddress(first)),
                                     Ipv4(kxtest::UniqueLoopbackAddress(last))))
        return kxlib::IKxController();
    return ConnectAndRead(api, address);
}

kxlib::IKxController ConnectAndRead(kxlib::IKxLibAPI api, const QString& address)
{
    // Relies on an earlier search having filled the library's list; otherwise the result is null.
    kxlib::IKxController c = Listed(api, address);
    if (!c || !c->Connect() || !Run(c, TR_READ_ALL))
        return kxlib::IKxController();
    return c;
}

} // namespace kxclienttest

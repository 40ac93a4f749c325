#include "support/SimulatedControllers.h"

#include "support/ClientSimulators.h"
#include "support/LoopbackRange.h"

#include <QHostAddress>
#include <QtTest>


namespace kxclienttest {

unsigned int Ipv4(const QString& dotted)
{
    return QHostAddress(dotted).toIPv4Address();
}

QString Hex32(const QString& dotted)
{
    return QStringLiteral("%1").arg(Ipv4(dotted), 8, 16, QLatin1Char('0')).toUpper();
}

bool StartTextController(kxtest::CSimulatorProcess& sim, const QString& address, const QString& model, int triggers,
                         int channels, int supplies)
{
    const QStringList args = {"--model",    model,   "--triggers", QString::number(triggers),
                              "--channels", QString::number(channels), "--supplies", QString::number(supplies),
                              "--udp",      "--udp-bind", address,  "--address", address};
    if (!sim.Start("text_controller.py", args, 10.0, false))
        return false;
    // The device reports the address it serves.
    return kxtest::SimSet(sim, {{"identity", QJsonObject{{"ip", Hex32(address)}}}});
}

bool StartBinaryController(kxtest::CSimulatorProcess& sim, const QString& address, const QString& model,
                           const QString& serial)
{
    if (!sim.Start("binary_controller.py", {"--address", address, "--udp-bind", address, "--model", model,
                                            "--serial", serial, "--no-pty"},
                   10.0, false))
        return false;
    return kxtest::SimSet(sim, {{"network", QJsonObject{{"ip", address}}}});
}

QJsonArray LightheadPages(const QByteArray& vendor, const QByteArray& model)
{
    QJsonArray pages;
    for (int p = 0; p < 16; ++p) {
        QByteArray page(32, '\0');
        if (p == 0) {
            page.replace(0, 4, "LDID");
            page[6] = 1;
        } else if (p == 1) {
            page.replace(0, vendor.size(), vendor);
        } else if (p == 2) {
            page.replace(0, model.size(), model);
        } else if (p == 3) {
            page.replace(0, 3, "SN7");
        } else if (p == 4) {
            page[0] = 2; // two joined channels
            page[1] = 1;
            page[2] = 1;
            page[4] = char(200); // 0.2 A continuous
            page[5] = 3;         // 1.0 A pulse (0x03E8 mA)
            page[6] = char(0xE8);
            page.replace(23, 4, "LEDA");
        }
        pages.append(QString::fromLatin1(page.toHex()));
    }
    return pages;
}

kxlib::IKxController Listed(kxlib::IKxLibAPI api, const QString& connection)
{
    if (!api)
        return kxlib::IKxController();
    for (const kxlib::IKxController& c : api->GetAllControllers()) {
        if (c && QString::fromStdString(c->GetConnectionParam(0)) == connection)
            return c;
    }
    return kxlib::IKxController();
}

bool Run(kxlib::IKxController c, Transaction transaction)
{
    return c && c->BeginTransaction(transaction) && c->WaitForTransaction();
}

kxlib::IKxController FindAndRead(kxlib::IKxLibAPI api, int first, int last, const QString& address)
{
    if (!api
        || !api->FindControllersOnIp("*", Ipv4(kxtest::UniqueLoopbackAddress(first)),
                                     Ipv4(kxtest::UniqueLoopbackAddress(last))))
        return kxlib::IKxController();
    return ConnectAndRead(api, address);
}

kxlib::IKxController ConnectAndRead(kxlib::IKxLibAPI api, const QString& address)
{
    kxlib::IKxController c = Listed(api, address);
    if (!c || !c->Connect() || !Run(c, TR_READ_ALL))
        return kxlib::IKxController();
    return c;
}

} // namespace kxclienttest

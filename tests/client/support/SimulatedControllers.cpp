#include "support/SimulatedControllers.h"

#include "support/LoopbackRange.h"

#include <QHostAddress>
#include <QtTest>


namespace kxclienttest {

QString LoopbackAddress(int index)
{
    return kxtest::UniqueLoopbackAddress(index);
}

unsigned int Ipv4(const QString& dotted)
{
    return QHostAddress(dotted).toIPv4Address();
}

bool SimOk(kxtest::CSimulatorProcess& sim, const QString& name, const QJsonObject& args)
{
    const QJsonObject reply = sim.Command(name, args);
    if (!reply.value("ok").toBool()) {
        qWarning("simulator command %s failed: %s", qPrintable(name),
                 qPrintable(reply.value("error").toString()));
        return false;
    }
    return true;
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
    const QString hexIp = QStringLiteral("%1").arg(Ipv4(address), 8, 16, QLatin1Char('0')).toUpper();
    return SimOk(sim, "set", {{"state", QJsonObject{{"identity", QJsonObject{{"ip", hexIp}}}}}});
}

bool StartBinaryController(kxtest::CSimulatorProcess& sim, const QString& address, const QString& model,
                           const QString& serial)
{
    if (!sim.Start("binary_controller.py", {"--address", address, "--udp-bind", address, "--model", model,
                                            "--serial", serial, "--no-pty"},
                   10.0, false))
        return false;
    return SimOk(sim, "set", {{"state", QJsonObject{{"network", QJsonObject{{"ip", address}}}}}});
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

kxlib::IKxController FindAndRead(kxlib::IKxLibAPI api, int first, int last, const QString& address)
{
    if (!api || !api->FindControllersOnIp("*", Ipv4(LoopbackAddress(first)), Ipv4(LoopbackAddress(last))))
        return kxlib::IKxController();
    return ConnectAndRead(api, address);
}

kxlib::IKxController ConnectAndRead(kxlib::IKxLibAPI api, const QString& address)
{
    if (!api)
        return kxlib::IKxController();
    for (kxlib::IKxController ctrl : api->GetAllControllers()) {
        if (QString::fromStdString(ctrl->GetConnectionParam(0)) != address)
            continue;
        if (!ctrl->Connect() || !ctrl->BeginTransaction(TR_READ_ALL) || !ctrl->WaitForTransaction())
            return kxlib::IKxController();
        return ctrl;
    }
    return kxlib::IKxController();
}

} // namespace kxclienttest

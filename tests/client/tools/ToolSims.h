// Small helpers of the tool dialog tests on top of the shared client test
// support: the simulator's answer to a command, the text family's address
// form, and the controllers the library lists at an address.
#ifndef KXTEST_TOOLSIMS_H
#define KXTEST_TOOLSIMS_H

#include <QJsonObject>
#include <QString>

#include "binding/KxLibInterfaces.h"
#include "support/SimulatedControllers.h"
#include "support/SimulatorProcess.h"

namespace kxtest {

// The answer to a command the simulator must accept; an empty object (and a
// warning) when it refused.
inline QJsonObject SimAnswer(CSimulatorProcess& sim, const QString& name, const QJsonObject& args = {})
{
    const QJsonObject answer = sim.Command(name, args);
    if (!answer.value("ok").toBool()) {
        qWarning("simulator refused %s: %s", qPrintable(name), qPrintable(answer.value("error").toString()));
        return QJsonObject();
    }
    return answer;
}

// "198.18.7.50" as a text-family device reports it: 8 upper-case hex digits.
inline QString Hex32(const QString& dotted)
{
    return QStringLiteral("%1").arg(kxclienttest::Ipv4(dotted), 8, 16, QLatin1Char('0')).toUpper();
}

// The controllers the library lists whose connection parameter 0 is `param`.
inline std::vector<kxlib::IKxController> ListedAt(kxlib::IKxLibAPI api, const std::string& param)
{
    std::vector<kxlib::IKxController> out;
    for (const kxlib::IKxController& c : api->GetAllControllers()) {
        if (c && c->GetConnectionParam(0) == param)
            out.push_back(c);
    }
    return out;
}

} // namespace kxtest

#endif

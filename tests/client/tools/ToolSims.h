// Simulated controllers for the tool dialog tests: a text-family device at a
// loopback address of this test process, or devices in a private network
// namespace, found and reached only through the program's binding to the
// library.
#ifndef KXTEST_TOOLSIMS_H
#define KXTEST_TOOLSIMS_H

#include <QApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

#include <unistd.h>

#include "binding/KxLibInterfaces.h"
#include "support/SimulatorProcess.h"

namespace kxtest {

inline unsigned int Ip(const QString& dotted)
{
    return QHostAddress(dotted).toIPv4Address();
}

// "198.18.7.50" as a text-family device reports it: 8 upper-case hex digits.
inline QString Hex32(const QString& dotted)
{
    return QStringLiteral("%1").arg(Ip(dotted), 8, 16, QLatin1Char('0')).toUpper();
}

// A loopback address of this process's own, so that parallel test programs
// each run their simulated controller on the fixed device ports.
inline QString OwnLoopbackAddress(int index = 1)
{
    const int pid = static_cast<int>(getpid());
    return QStringLiteral("127.%1.%2.%3").arg(150 + pid % 100).arg((pid / 100) % 250 + 1).arg(index);
}

// Sends a command the simulator must accept; the answer, or an empty object
// when it refused.
inline QJsonObject SimOk(CSimulatorProcess& sim, const QString& name, const QJsonObject& args = {})
{
    const QJsonObject answer = sim.Command(name, args);
    if (!answer.value("ok").toBool()) {
        qWarning("simulator refused %s: %s", qPrintable(name),
                 qPrintable(answer.value("error").toString()));
        return QJsonObject();
    }
    return answer;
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

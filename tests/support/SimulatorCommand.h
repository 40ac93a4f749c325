#ifndef KXTEST_SIMULATORCOMMAND_H
#define KXTEST_SIMULATORCOMMAND_H

#include <QJsonObject>
#include <QString>

#include "support/SimulatorProcess.h"

namespace kxtest {

// sim.Command(name, args) for a command the test needs to succeed: a reply
// without "ok": true fails the test (not fatally), naming the command.
QJsonObject CommandOk(CSimulatorProcess& sim, const QString& name, const QJsonObject& args = {});

} // namespace kxtest

#endif

#ifndef KXTEST_SIMULATORCOMMAND_H
#define KXTEST_SIMULATORCOMMAND_H

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include "support/SimulatorProcess.h"

namespace kxtest {

// The commands every simulator under tests/sim understands (tests/sim/README.md
// lists them with the state, fault modes and extras of each device). Each
// fails the test (not fatally, naming the command) when the simulator does not
// answer "ok": true, so a misspelt mode or state key cannot pass unnoticed.

// sim.Command(name, args) for a command the test needs to succeed.
QJsonObject CommandOk(CSimulatorProcess& sim, const QString& name, const QJsonObject& args = {});

// "get": the device's state.
QJsonObject State(CSimulatorProcess& sim);
// "set": changes the named parts of the device's state.
bool SetState(CSimulatorProcess& sim, const QJsonObject& state);
// "fault": the device misbehaves in `mode` (with that mode's parameters) until
// the next fault command; Heal() makes it behave again.
bool Fault(CSimulatorProcess& sim, const QString& mode, QJsonObject params = {});
bool Heal(CSimulatorProcess& sim);
// "received": the requests the device received since the last clear; and
// "clear_received".
QJsonArray Received(CSimulatorProcess& sim);
bool ClearReceived(CSimulatorProcess& sim);

} // namespace kxtest

#endif

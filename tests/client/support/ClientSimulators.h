#ifndef KXCLIENT_TEST_CLIENTSIMULATORS_H
#define KXCLIENT_TEST_CLIENTSIMULATORS_H

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "support/SimulatorProcess.h"

namespace kxtest {

// Simulated controllers for the program's tests, each on an address of this
// test program's own loopback range (so test programs running side by side
// never share a port), with an identity of its own. A search of the range
// Address(first)..Address(last) finds them. They stop with the object.
class CClientSimulators
{
public:
    CClientSimulators() = default;
    ~CClientSimulators();
    CClientSimulators(const CClientSimulators&) = delete;
    CClientSimulators& operator=(const CClientSimulators&) = delete;

    // Address of slot 1..250 of this program's range, e.g. 127.142.37.3.
    static QString Address(int slot);

    // A text-family controller (PELKX, PELK4 or DRAVX) serving TCP and the
    // discovery port on Address(slot); reports Address(slot) and a MAC
    // address of its own. Null when it did not start.
    CSimulatorProcess* StartText(int slot, const QString& model = "PELKX",
                                 const QStringList& extraArgs = {});
    // A binary-family controller (DRAV1, DRAV2, DRAV4 or ZAFT-QEM) on
    // Address(slot) with a serial number and MAC address of its own.
    CSimulatorProcess* StartBinary(int slot, const QString& model = "DRAV2");
    // Stops the one simulator (its TCP links close) or all of them.
    void Stop(CSimulatorProcess* sim);
    void StopAll();

private:
    std::vector<std::unique_ptr<CSimulatorProcess>> m_sims;
};

// Control commands of any simulator (tests/sim/README.md). A command the
// simulator refuses fails the running test (not fatally) with the command's
// name and the simulator's reason, so a misspelt mode or state key cannot
// pass unnoticed; the function then answers false or what the reply held.
QJsonObject SimCommand(CSimulatorProcess& sim, const QString& name, const QJsonObject& args = {});
bool SimOk(CSimulatorProcess& sim, const QString& name, const QJsonObject& args = {});
QJsonObject SimState(CSimulatorProcess& sim);
bool SimSet(CSimulatorProcess& sim, const QJsonObject& state);
bool SimFault(CSimulatorProcess& sim, const QString& mode, QJsonObject params = {});
bool SimHeal(CSimulatorProcess& sim);
QJsonArray SimReceived(CSimulatorProcess& sim);
bool SimClearReceived(CSimulatorProcess& sim);
// Closes every TCP link of the device now.
bool SimDrop(CSimulatorProcess& sim);

// The binary commands ("read", "write", "save", ...) a binary simulator
// received, oldest first; the text lines a text or serial simulator received.
QStringList SimBinaryCommands(CSimulatorProcess& sim);
QStringList SimTextLines(CSimulatorProcess& sim);

} // namespace kxtest

#endif

// The /dev of a test that runs in its own mount namespace (the _ns tests):
// the serial ports it offers the program are the pseudo-terminals of
// simulated devices, so a search that probes every port meets only them.
#ifndef KXCLIENT_TEST_SERIALPORTS_H
#define KXCLIENT_TEST_SERIALPORTS_H

#include <QList>
#include <QPair>
#include <QString>

#include <sys/sysmacros.h>

#include "support/PrivateDev.h"
#include "support/SimulatorProcess.h"

namespace kxtest {

// Mounts `dev` with each simulator's pseudo-terminal under its port name
// (below /dev, e.g. "ttyUSB0") and /dev/null. False, with the reason in
// *error, when it could not.
inline bool MountSerialPorts(CPrivateDev& dev,
                             const QList<QPair<QString, CSimulatorProcess*>>& ports, QString* error)
{
    for (const auto& port : ports)
        dev.AddBind(port.first, port.second->ReadyInfo().value("pty").toString());
    dev.AddCharDevice("null", makedev(1, 3));
    return dev.Mount(error);
}

} // namespace kxtest

#endif

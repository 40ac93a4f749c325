/*
 * Thin wrappers that send one named command to a simulator and unpack its reply. They all go
 * through CommandOk(), which records the test failure, so the wrappers only pick out the field
 * they return.
 */
#include "support/SimulatorCommand.h"

#include <gtest/gtest.h>

namespace kxtest {

// A time-out or a closed channel yields an empty object, which has no "ok" and therefore counts as
// a failure too.
QJsonObject CommandOk(CSimulatorProcess& sim, const QString& name, const QJsonObject& args)
{
    QJsonObject reply = sim.Command(name, args);
    EXPECT_TRUE(reply.value("ok").toBool())
        << name.toStdString() << ": " << reply.value("error").toString().toStdString();
    return reply;
}

QJsonObject State(CSimulatorProcess& sim)
{
    return CommandOk(sim, "get").value("state").toObject();
}

bool SetState(CSimulatorProcess& sim, const QJsonObject& state)
{
    return CommandOk(sim, "set", {{"state", state}}).value("ok").toBool();
}

bool Fault(CSimulatorProcess& sim, const QString& mode, QJsonObject params)
{
    // Replaces any "mode" already in params.
    params.insert("mode", mode);
    return CommandOk(sim, "fault", params).value("ok").toBool();
}

bool Heal(CSimulatorProcess& sim)
{
    return Fault(sim, "none");
}

QJsonArray Received(CSimulatorProcess& sim)
{
    return CommandOk(sim, "received").value("received").toArray();
}

bool ClearReceived(CSimulatorProcess& sim)
{
    return CommandOk(sim, "clear_received").value("ok").toBool();
}

} // namespace kxtest

#include "support/SimulatorCommand.h"

#include <gtest/gtest.h>

namespace kxtest {

QJsonObject CommandOk(CSimulatorProcess& sim, const QString& name, const QJsonObject& args)
{
    QJsonObject reply = sim.Command(name, args);
    EXPECT_TRUE(reply.value("ok").toBool()) << name.toStdString();
    return reply;
}

} // namespace kxtest

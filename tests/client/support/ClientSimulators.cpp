/*
 * Starts simulated controllers on loopback addresses chosen by slot number and controls them with
 * JSON commands. A start function launches the process, gives it an identity made from its slot,
 * and only then moves it into m_sims, which owns it until StopAll() or the destructor. The Sim
 * functions all end up in SimCommand(), so a refused command is recorded as a failure of the
 * running test in one place.
 */
#include "support/ClientSimulators.h"

#include "support/LoopbackRange.h"
#include "support/SimulatedControllers.h"

#include <QtTest>

namespace kxtest {

namespace {

// Exactly two digits, so the addresses built from it keep their length: slot 10 gives "0A". Only
// the low byte counts, so slot 266 gives "0A" as well.
QString SlotHex(int slot)
{
    return QStringLiteral("%1").arg(slot & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

CClientSimulators::~CClientSimulators()
{
    StopAll();
}

QString CClientSimulators::Address(int slot)
{
    return UniqueLoopbackAddress(slot);
}

CSimulatorProcess* CClientSimulators::StartText(int slot, const QString& model,
                                                const QStringList& extraArgs)
{
    const QString address = Address(slot);
    // Held locally until the setup has succeeded; an early return destroys the process object, and
    // m_sims never holds a half-configured one.
    std::unique_ptr<CSimulatorProcess> sim(new CSimulatorProcess);
    if (!sim->Start(kTextSimulator,
                    QStringList{"--address", address, "--udp", "--model", model} + extraArgs)) {
        qWarning("text simulator on %s did not start", qPrintable(address));
        return nullptr;
    }
    const QJsonObject identity{{"mac", "00A0B1C2D3" + SlotHex(slot)},
                               {"ip", kxclienttest::Hex32(address)},
                               {"name", QStringLiteral("Text %1").arg(slot)}};
    if (!SimSet(*sim, {{"identity", identity}}))
        return nullptr;
    // The caller gets a plain pointer and must not delete it. It stays valid when m_sims grows,
    // because only the owning pointers move.
    m_sims.push_back(std::move(sim));
    return m_sims.back().get();
}

CSimulatorProcess* CClientSimulators::StartBinary(int slot, const QString& model)
{
    const QString address = Address(slot);
    std::unique_ptr<CSimulatorProcess> sim(new CSimulatorProcess);
    if (!sim->Start(kBinarySimulator, {"--address", address, "--no-pty", "--model", model,
                                       "--serial", "001A2B3C4D" + SlotHex(slot)})) {
        qWarning("binary simulator on %s did not start", qPrintable(address));
        return nullptr;
    }
    if (!SimSet(*sim, {{"identity", QJsonObject{{"mac", "001A2B3C4E" + SlotHex(slot)}}},
                       {"network", QJsonObject{{"name", QStringLiteral("Binary %1").arg(slot)}}}}))
        return nullptr;
    m_sims.push_back(std::move(sim));
    return m_sims.back().get();
}

// The object stays in m_sims, so the caller's pointer remains valid until StopAll().
void CClientSimulators::Stop(CSimulatorProcess* sim)
{
    if (sim)
        sim->Stop();
}

void CClientSimulators::StopAll()
{
    for (auto& sim : m_sims)
        sim->Stop();
    m_sims.clear();
}

QJsonObject SimCommand(CSimulatorProcess& sim, const QString& name, const QJsonObject& args)
{
    const QJsonObject reply = sim.Command(name, args);
    const bool ok = reply.value("ok").toBool();
    if (!ok) {
        const QString why = name + ": " + reply.value("error").toString();
        // Records the failure but does not leave the calling test; the caller still gets the reply
        // and has to check it. A reply without "ok" counts as refused.
        QTest::qVerify(ok, "simulator command", qPrintable(why), __FILE__, __LINE__);
    }
    return reply;
}

bool SimOk(CSimulatorProcess& sim, const QString& name, const QJsonObject& args)
{
    return SimCommand(sim, name, args).value("ok").toBool();
}

QJsonObject SimState(CSimulatorProcess& sim)
{
    return SimCommand(sim, "get").value("state").toObject();
}

bool SimSet(CSimulatorProcess& sim, const QJsonObject& state)
{
    return SimOk(sim, "set", {{"state", state}});
}

// The parameters are taken by value, so adding the mode leaves the caller's object unchanged. A
// "mode" already in them is replaced.
bool SimFault(CSimulatorProcess& sim, const QString& mode, QJsonObject params)
{
    params.insert("mode", mode);
    return SimOk(sim, "fault", params);
}

bool SimHeal(CSimulatorProcess& sim)
{
    return SimFault(sim, "none");
}

QJsonArray SimReceived(CSimulatorProcess& sim)
{
    return SimCommand(sim, "received").value("received").toArray();
}

bool SimClearReceived(CSimulatorProcess& sim)
{
    return SimOk(sim, "clear_received");
}

bool SimDrop(CSimulatorProcess& sim)
{
    return SimOk(sim, "drop");
}

// For the binary device each received entry is an object with a "cmd" field, while SimTextLines()
// reads entries that are plain strings.
QStringList SimBinaryCommands(CSimulatorProcess& sim)
{
    QStringList commands;
    for (const QJsonValue& entry : SimReceived(sim))
        commands << entry.toObject().value("cmd").toString();
    return commands;
}

QStringList SimTextLines(CSimulatorProcess& sim)
{
    QStringList lines;
    for (const QJsonValue& entry : SimReceived(sim))
        lines << entry.toString();
    return lines;
}

} // namespace kxtest

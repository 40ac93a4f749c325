#include "support/ClientSimulators.h"

#include "support/LoopbackRange.h"

#include <QHostAddress>
#include <QtGlobal>


namespace kxtest {

namespace {

QString Hex32(const QString& dotted)
{
    return QStringLiteral("%1").arg(QHostAddress(dotted).toIPv4Address(), 8, 16, QLatin1Char('0')).toUpper();
}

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

CSimulatorProcess* CClientSimulators::StartText(int slot, const QString& model, const QStringList& extraArgs)
{
    const QString address = Address(slot);
    std::unique_ptr<CSimulatorProcess> sim(new CSimulatorProcess);
    if (!sim->Start(kTextSimulator, QStringList{"--address", address, "--udp", "--model", model} + extraArgs)) {
        qWarning("text simulator on %s did not start", qPrintable(address));
        return nullptr;
    }
    const QJsonObject identity{{"mac", "00A0B1C2D3" + SlotHex(slot)},
                               {"ip", Hex32(address)},
                               {"name", QStringLiteral("Text %1").arg(slot)}};
    if (!SetState(*sim, {{"identity", identity}}))
        return nullptr;
    m_sims.push_back(std::move(sim));
    return m_sims.back().get();
}

CSimulatorProcess* CClientSimulators::StartBinary(int slot, const QString& model)
{
    const QString address = Address(slot);
    std::unique_ptr<CSimulatorProcess> sim(new CSimulatorProcess);
    if (!sim->Start(kBinarySimulator, {"--address", address, "--no-pty", "--model", model, "--serial",
                                       "001A2B3C4D" + SlotHex(slot)})) {
        qWarning("binary simulator on %s did not start", qPrintable(address));
        return nullptr;
    }
    if (!SetState(*sim, {{"identity", QJsonObject{{"mac", "001A2B3C4E" + SlotHex(slot)}}},
                         {"network", QJsonObject{{"name", QStringLiteral("Binary %1").arg(slot)}}}}))
        return nullptr;
    m_sims.push_back(std::move(sim));
    return m_sims.back().get();
}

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

QJsonObject CClientSimulators::Command(CSimulatorProcess& sim, const QString& name, const QJsonObject& args)
{
    const QJsonObject reply = sim.Command(name, args);
    if (!reply.value("ok").toBool())
        qWarning("simulator command %s failed: %s", qPrintable(name), qPrintable(reply.value("error").toString()));
    return reply;
}

bool CClientSimulators::Ok(CSimulatorProcess& sim, const QString& name, const QJsonObject& args)
{
    return Command(sim, name, args).value("ok").toBool();
}

QJsonObject CClientSimulators::State(CSimulatorProcess& sim)
{
    return Command(sim, "get").value("state").toObject();
}

bool CClientSimulators::SetState(CSimulatorProcess& sim, const QJsonObject& state)
{
    return Ok(sim, "set", {{"state", state}});
}

bool CClientSimulators::Fault(CSimulatorProcess& sim, const QString& mode, QJsonObject params)
{
    params.insert("mode", mode);
    return Ok(sim, "fault", params);
}

bool CClientSimulators::Heal(CSimulatorProcess& sim)
{
    return Fault(sim, "none");
}

QJsonArray CClientSimulators::Received(CSimulatorProcess& sim)
{
    return Command(sim, "received").value("received").toArray();
}

bool CClientSimulators::ClearReceived(CSimulatorProcess& sim)
{
    return Ok(sim, "clear_received");
}

bool CClientSimulators::Drop(CSimulatorProcess& sim)
{
    return Ok(sim, "drop");
}

QStringList CClientSimulators::BinaryCommands(CSimulatorProcess& sim)
{
    QStringList commands;
    for (const QJsonValue& entry : Received(sim))
        commands << entry.toObject().value("cmd").toString();
    return commands;
}

QStringList CClientSimulators::TextLines(CSimulatorProcess& sim)
{
    QStringList lines;
    for (const QJsonValue& entry : Received(sim))
        lines << entry.toString();
    return lines;
}

} // namespace kxtest

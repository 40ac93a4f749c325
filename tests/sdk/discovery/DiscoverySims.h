// Simulated controllers for the discovery tests: text-family and
// binary-family devices, each with its own identity, and the checks on what
// a search made of them.
#ifndef KXTEST_DISCOVERYSIMS_H
#define KXTEST_DISCOVERYSIMS_H

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "api/KxLibAPI.h"
#include "api/LibraryEntry.h"
#include "model/KxControllerBase.h"
#include "support/PrivateDev.h"
#include "support/SimulatorCommand.h"
#include "support/Timing.h"

namespace kxtest {

inline unsigned int Ip(const QString& dotted)
{
    return QHostAddress(dotted).toIPv4Address();
}

// What a simulated text-family device tells about itself.
struct TextIdentity
{
    QString model = "PELKX";
    QString mac = "00A0B1C2D301";
    QString ip = "127.0.0.1"; // the address the device reports
    QString mask = "255.0.0.0";
    bool dhcp = false;
    QString name = "Line A";
    QString idCheck;
    int channels = 4, supplies = 1, triggers = 2;
    int contMa = 570, pulseMa = 8000, minV = 24, maxV = 200;
};

inline QString Hex32(const QString& dotted)
{
    return QStringLiteral("%1").arg(Ip(dotted), 8, 16, QLatin1Char('0')).toUpper();
}

// Starts a text-family device answering discovery on udpBind:30311 (and, with
// pty, on a pseudo-terminal); tcpAddress empty: no TCP service.
inline bool StartTextSim(CSimulatorProcess& sim, const TextIdentity& id, const QString& udpBind,
                         const QString& tcpAddress, bool pty = false)
{
    QStringList args = {"--model",    id.model,
                        "--channels", QString::number(id.channels),
                        "--supplies", QString::number(id.supplies),
                        "--triggers", QString::number(id.triggers)};
    if (!udpBind.isEmpty())
        args << "--udp"
             << "--udp-bind" << udpBind;
    if (tcpAddress.isEmpty())
        args << "--no-tcp";
    else
        args << "--address" << tcpAddress;
    if (pty)
        args << "--pty";
    if (!sim.Start(kTextSimulator, args))
        return false;
    QJsonObject identity{{"mac", id.mac},        {"ip", Hex32(id.ip)},     {"mask", Hex32(id.mask)},
                         {"dhcp", id.dhcp},      {"name", id.name},        {"id_check", id.idCheck},
                         {"cont_ma", id.contMa}, {"pulse_ma", id.pulseMa}, {"min_v", id.minV},
                         {"max_v", id.maxV},     {"type", id.model}};
    return SetState(sim, {{"identity", identity}});
}

// The discovery answer a text-family device sends, with replaceable records.
inline QString TextAnswer(const QString& mac, const QString& vt = "VT#PELKX#4#1#2",
                          const QString& vl = "VL#570#8000#24#200",
                          const QString& vv = "VV#Tolvane#PELKX#1.0#1.3")
{
    return vv + "\rVI#" + mac + "#F#7F000001#FF000000\rVN#bad\rVA#\r" + vt + "\r" + vl + "\r";
}

// What a simulated binary-family device tells about itself.
struct BinaryIdentity
{
    QString model = "DRAV4";
    QString serial = "001A2B3C4D01";
    QString mac = "001A2B3C4E01";
    int channels = 4, triggers = 4;
    QString name = "Binary A";
    QString mask = "255.0.0.0";
    int dhcp = 0;
    QString gateway = "127.0.0.254";
};

// Starts a binary-family device whose TCP service and reported address are
// `address`, answering discovery on udpBind:30311.
inline bool StartBinarySim(CSimulatorProcess& sim, const BinaryIdentity& id, const QString& address,
                           const QString& udpBind)
{
    if (!sim.Start(kBinarySimulator, {"--address", address, "--udp-bind", udpBind, "--model",
                                      id.model, "--serial", id.serial}))
        return false;
    return SetState(
        sim,
        {{"identity",
          QJsonObject{{"mac", id.mac}, {"channels", id.channels}, {"triggers", id.triggers}}},
         {"network",
          QJsonObject{
              {"name", id.name}, {"mask", id.mask}, {"dhcp", id.dhcp}, {"gateway", id.gateway}}}});
}

inline std::vector<kxlib::CKxControllerBase*> Found(kxlib::CKxLibAPI* api)
{
    std::vector<kxlib::CKxControllerBase*> out;
    for (kxlib::IKxController* c : api->GetAllControllers())
        out.push_back(dynamic_cast<kxlib::CKxControllerBase*>(c));
    return out;
}

inline std::vector<std::string> Params(const kxlib::IKxController* c)
{
    std::vector<std::string> out;
    for (int i = 0; i < 8; ++i) {
        const std::string p = c->GetConnectionParam(i);
        if (p.empty())
            break;
        out.push_back(p);
    }
    return out;
}

inline std::string StatusItem(const kxlib::IKxController* c, const std::string& name)
{
    for (int i = 0; i < c->GetStatusInfoCount(); ++i)
        if (c->GetStatusInfoName(i) == name)
            return c->GetStatusInfoValue(i);
    return "<none>";
}

inline std::vector<std::string> Models(kxlib::CKxLibAPI* api)
{
    std::vector<std::string> out;
    for (kxlib::IKxController* c : api->GetAllControllers())
        out.push_back(c->GetControllerModel());
    return out;
}

// A search test that runs in a private mount namespace: the simulated
// devices it starts, a /dev of its own for their ports, and the library.
class CSearchNsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CPrivateDev::InPrivateMountNamespace())
            << "run through tests/tools/run_in_namespace.sh";
    }
    void TearDown() override
    {
        if (api)
            kxlib::ExitKxLibAPI();
        for (auto& s : sims)
            s->Stop();
        dev.Unmount();
    }
    void StartApi(double budget)
    {
        kxlib::InitKxLibAPI();
        api = kxlib::s_api;
        ASSERT_NE(api, nullptr);
        api->SetOperationTimeout(budget);
    }
    CSimulatorProcess& NewSim()
    {
        sims.emplace_back(new CSimulatorProcess);
        return *sims.back();
    }
    // Ports below /dev that this process holds open, one per descriptor.
    static QStringList OpenPorts()
    {
        QStringList out;
        for (const QFileInfo& fd :
             QDir("/proc/self/fd")
                 .entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            const QString target = fd.symLinkTarget();
            if (target.contains(QLatin1String("ttyUSB")))
                out << target;
        }
        out.sort();
        return out;
    }

    CPrivateDev dev;
    std::vector<std::unique_ptr<CSimulatorProcess>> sims;
    kxlib::CKxLibAPI* api = nullptr;
};

} // namespace kxtest

#endif

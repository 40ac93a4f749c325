// A serial search leaves the lines of connected controllers alone. Five
// devices of the three families on simulated serial lines are found,
// connected and read; then one serial search after the other, for several
// model lists. After each, every controller is still connected and listed
// once as the same handle, and its device has received nothing but its
// controller's own check before the search: a search may not open a line a
// controller holds, so no probe, detail request or input flush reaches it.
// This program runs in a private mount namespace: its /dev holds only the
// simulated devices' ports.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <sys/sysmacros.h>

#include <algorithm>
#include <vector>

#include "api/KxLibAPI.h"
#include "model/KxControllerBase.h"
#include "sdk/discovery/DiscoverySims.h"
#include "support/SimulatorCommand.h"

using namespace kxlib;
using namespace kxtest;

namespace {

enum Family
{
    SerialFamily,
    TextFamily,
    BinaryFamily
};

struct DeviceCase
{
    const char* port; // below /dev
    const char* model;
    Family family;
};

const DeviceCase kDevices[] = {
    {"ttyUSB0", "KX1", SerialFamily},   {"ttyUSB1", "KX6", SerialFamily},
    {"ttyUSB2", "DRAVX", TextFamily},   {"ttyUSB3", "PELKX", TextFamily},
    {"ttyUSB4", "DRAV2", BinaryFamily},
};
const size_t kDeviceCount = sizeof(kDevices) / sizeof(kDevices[0]);

struct SearchCase
{
    const char* name;
    const char* models;
};

const SearchCase kSearches[] = {
    {"DRAV2 only", "DRAV2"},
    {"all models", "*"},
    {"KX1", "KX1"},
    {"text models", "PELKX,PELK4,DRAVX"},
    {"DRAVX and DRAV2", "DRAVX,DRAV2"},
};

// The check before a search, as each family's device receives it: the
// serial family's programming bracket around the start of a read, the text
// family's command bracket around it. A binary-family read starts without a
// frame; only the closing line "-" reaches that device, which answers no
// such line, so it goes out on each of the three tries.
QString OwnCheck(Family family)
{
    switch (family) {
    case SerialFamily:
        return "* GA PC";
    case TextFamily:
        return "+ RA -";
    case BinaryFamily:
        return "stray:" + QByteArray("-\r-\r-\r").toHex();
    }
    return QString();
}

// Control bytes as \xNN, so that a line a binary frame got into reads.
QString Printable(const QString& line)
{
    QString out;
    for (const QChar ch : line)
        out += ch.unicode() < 0x20 || ch.unicode() >= 0x7F
                   ? QString("\\x%1").arg(int(ch.unicode()), 2, 16, QLatin1Char('0'))
                   : QString(ch);
    return out;
}

// Everything the device received since its list was cleared, in the terms
// of OwnCheck: its requests, then any bytes that belonged to no request.
QString Heard(CSimulatorProcess& sim, Family family)
{
    const QJsonObject received = CommandOk(sim, "received");
    QStringList requests;
    for (const QJsonValue& v : received.value("received").toArray()) {
        if (family == BinaryFamily)
            requests << v.toObject().value("cmd").toString() + "/"
                            + v.toObject().value("via").toString();
        else
            requests << Printable(v.toString());
    }
    const char* strayKey = family == SerialFamily ? "stray"
                           : family == TextFamily ? "pty_pending"
                                                  : "pty_stray";
    const QString stray = received.value(strayKey).toString();
    if (!stray.isEmpty())
        requests << "stray:" + stray;
    return requests.join(' ');
}

bool StartDevice(CSimulatorProcess& sim, const DeviceCase& d)
{
    switch (d.family) {
    case SerialFamily:
        return sim.Start(kSerialSimulator, {"--model", d.model});
    case TextFamily: {
        TextIdentity id;
        id.model = d.model;
        id.mac = QString("00A0B1C2D3%1").arg(int(&d - kDevices), 2, 10, QLatin1Char('0'));
        return StartTextSim(sim, id, QString(), QString(), true);
    }
    case BinaryFamily:
        return sim.Start(kBinarySimulator,
                         {"--address", "127.0.0.1", "--no-tcp", "--no-udp", "--model", d.model});
    }
    return false;
}

bool ReadAll(IKxController* controller)
{
    return controller->BeginTransaction(TR_READ_ALL) && controller->WaitForTransaction();
}

class SearchKeepsSerialControllers : public CSearchNsTest
{
protected:
    // The devices first: their pseudo-terminals are made in the machine's
    // /dev before the private one hides it.
    void StartDevicesAndApi()
    {
        for (const DeviceCase& d : kDevices) {
            CSimulatorProcess& sim = NewSim();
            ASSERT_TRUE(StartDevice(sim, d)) << d.model;
            dev.AddBind(d.port, sim.ReadyInfo().value("pty").toString());
        }
        dev.AddCharDevice("null", makedev(1, 3));
        QString error;
        ASSERT_TRUE(dev.Mount(&error)) << error.toStdString();
        StartApi(3.0);
    }

    // Finds the five devices, connects and reads each; their handles in the
    // order of kDevices.
    void FindConnectAndRead()
    {
        ASSERT_TRUE(api->FindControllers(CT_SERIAL, "*"));
        for (const DeviceCase& d : kDevices) {
            SCOPED_TRACE(d.model);
            IKxController* found = nullptr;
            for (IKxController* c : api->GetAllControllers())
                if (c->GetConnectionParam(0) == "/dev/" + std::string(d.port))
                    found = c;
            ASSERT_NE(found, nullptr);
            ASSERT_EQ(found->GetControllerModel(), d.model);
            ASSERT_TRUE(found->Connect());
            ASSERT_TRUE(ReadAll(found));
            handles.push_back(found);
        }
    }

    std::vector<IKxController*> Sorted(std::vector<IKxController*> list) const
    {
        std::sort(list.begin(), list.end());
        return list;
    }

    std::vector<IKxController*> handles;
};

TEST_F(SearchKeepsSerialControllers, ConnectedLinesReceiveOnlyTheirOwnCheck)
{
    StartDevicesAndApi();
    if (HasFatalFailure())
        return;
    FindConnectAndRead();
    if (HasFatalFailure())
        return;
    QStringList allPorts;
    for (const DeviceCase& d : kDevices)
        allPorts << "/dev/" + QString(d.port);

    for (const SearchCase& search : kSearches) {
        SCOPED_TRACE(search.name);
        for (auto& s : sims)
            ASSERT_TRUE(ClearReceived(*s));

        ASSERT_TRUE(api->FindControllers(CT_SERIAL, search.models));

        EXPECT_EQ(Sorted(api->GetAllControllers()), Sorted(handles));
        // Each line is held once, by its controller; the search left none
        // of its own open.
        EXPECT_EQ(OpenPorts().join(" ").toStdString(), allPorts.join(" ").toStdString());
        for (size_t i = 0; i < kDeviceCount; ++i) {
            SCOPED_TRACE(kDevices[i].model);
            EXPECT_TRUE(handles[i]->IsConnected());
            EXPECT_EQ(Heard(*sims[i], kDevices[i].family).toStdString(),
                      OwnCheck(kDevices[i].family).toStdString());
        }
    }

    for (size_t i = 0; i < kDeviceCount; ++i) {
        SCOPED_TRACE(kDevices[i].model);
        EXPECT_TRUE(handles[i]->IsConnected());
        EXPECT_TRUE(ReadAll(handles[i]));
    }
}

} // namespace

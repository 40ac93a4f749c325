// Network settings change of a binary-family controller found on the network:
// the request goes out as a UDP broadcast, so this runs in a private network
// namespace with an interface of its own, where the simulated device listens
// on the wildcard address. Only the exact acknowledgement frame counts.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "api/KxLibAPI.h"
#include "api/LibraryEntry.h"
#include "families/binary/KxControllerDRAVx.h"
#include "support/ControllerFixture.h"
#include "support/NetNamespace.h"
#include "support/SimulatorCommand.h"
#include "support/SimulatorProcess.h"
#include "support/TestController.h"

using namespace kxlib;
using kxtest::CNetNamespace;

namespace {

const char kDeviceAddress[] = "198.18.9.1";

// The acknowledgement frame of a settings change, built by hand: 0x01, the
// stuffed message A7 01 00 00 00 and its CRC-16 (polynomial 0x1021, start 0,
// low byte first), 0x04.
QByteArray AcknowledgementFrame()
{
    const QByteArray message = QByteArray::fromHex("a701000000");
    uint16_t crc = 0;
    for (char ch : message) {
        crc ^= uint16_t(uint8_t(ch)) << 8;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    QByteArray body = message;
    body.append(char(crc & 0xFF));
    body.append(char(crc >> 8));
    QByteArray out(1, '\x01');
    for (char b : body) {
        if (b == '\x01' || b == '\x04' || b == '\x10')
            out.append('\x10');
        out.append(b);
    }
    out.append('\x04');
    return out;
}

// A second listener on the device port that answers every settings request
// with datagrams of the test's choosing, to play devices whose answer holds
// the right frame but is not exactly it.
class CRawResponder
{
public:
    explicit CRawResponder(std::vector<QByteArray> answers) : m_answers(std::move(answers)) {}
    ~CRawResponder()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool Start()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (m_fd < 0)
            return false;
        const int one = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in local = {};
        local.sin_family = AF_INET;
        local.sin_port = htons(30311);
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0)
            return false;
        m_thread = std::thread([this]() { Run(); });
        return true;
    }

    int Answered() const { return m_answered; }

private:
    void Run()
    {
        while (!m_stop) {
            pollfd p = {m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char buffer[2048];
            sockaddr_in peer = {};
            socklen_t len = sizeof(peer);
            const ssize_t n = ::recvfrom(m_fd, buffer, sizeof(buffer), 0,
                                         reinterpret_cast<sockaddr*>(&peer), &len);
            // Only settings requests (frame start, command 0x27) are answered.
            if (n < 2 || uint8_t(buffer[0]) != 0x01 || uint8_t(buffer[1]) != 0x27)
                continue;
            for (const QByteArray& a : m_answers)
                ::sendto(m_fd, a.constData(), size_t(a.size()), 0,
                         reinterpret_cast<sockaddr*>(&peer), len);
            ++m_answered;
        }
    }

    std::vector<QByteArray> m_answers;
    int m_fd = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answered{0};
};

class DravxAddressChangeNs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = CNetNamespace::CheckPrivate();
        ASSERT_TRUE(why.empty()) << "needs a private network namespace: " << why;
        ASSERT_TRUE(ns.AddLink("kxt0", std::string(kDeviceAddress) + "/24")) << ns.Error();
        ASSERT_TRUE(sim.Start(kxtest::kBinarySimulator, {"--address", kDeviceAddress, "--udp-bind",
                                                         "0.0.0.0", "--model", "DRAV2"}));
        kxlib::InitKxLibAPI();
        api = kxlib::s_api;
        ASSERT_NE(api, nullptr);

        // The controller as the binary discovery phase hands it over: found on
        // the network, not connected.
        DISCOVERY_PARAMS record = kxtest::BinarySimRecord();
        record.ipMask = 0xFFFFFF00u;
        ctrl = kxtest::AddTcpBinaryController(api, QString::fromLatin1(kDeviceAddress), record);
        ASSERT_NE(ctrl, nullptr);
        ASSERT_FALSE(ctrl->IsConnected());
    }

    void TearDown() override
    {
        if (api)
            kxlib::ExitKxLibAPI();
        sim.Stop();
    }

    QJsonObject Cmd(const QString& name, const QJsonObject& args = {})
    {
        return kxtest::CommandOk(sim, name, args);
    }
    // The network settings requests the device received, and how.
    std::vector<QJsonObject> SetNetworkRequests()
    {
        std::vector<QJsonObject> out;
        for (const QJsonValue& v : kxtest::Received(sim)) {
            if (v.toObject().value("cmd").toString() == "set_network")
                out.push_back(v.toObject());
        }
        return out;
    }

    const std::vector<std::string> params = {"198.18.9.77", "255.255.255.0", "DHCP",
                                             "line 4 east", "198.18.9.254",  "198.18.9.53",
                                             "0.0.0.0"};
    CNetNamespace ns;
    kxtest::CSimulatorProcess sim;
    CKxLibAPI* api = nullptr;
    CKxControllerBase* ctrl = nullptr;
};

TEST_F(DravxAddressChangeNs, AnythingButTheExactAnswerIsAFailure)
{
    api->SetOperationTimeout(0.3);
    const struct
    {
        const char* what;
        QJsonObject fault;
    } wrong[] = {
        {"silent device", {{"mode", "silent"}}},
        {"acknowledged with 0", {{"mode", "network_reply"}, {"reply", "a700000000"}}},
        {"acknowledged with 2", {{"mode", "network_reply"}, {"reply", "a702000000"}}},
        {"another answer code", {{"mode", "network_reply"}, {"reply", "c101000000"}}},
        {"one byte more", {{"mode", "network_reply"}, {"reply", "a70100000000"}}},
        {"answer cut short", {{"mode", "network_reply"}, {"reply", "a701"}}},
    };
    for (const auto& w : wrong) {
        SCOPED_TRACE(w.what);
        kxtest::Heal(sim);
        kxtest::ClearReceived(sim);
        Cmd("fault", w.fault);
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(ctrl->ChangeConnectionParams(params));
        // Three tries of the budget, and no wait for a restart.
        EXPECT_LT(timer.elapsed(), 5000);
        // The request did reach the device through the broadcast.
        const std::vector<QJsonObject> requests = SetNetworkRequests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.front().value("via").toString().toStdString(), "udp");
        EXPECT_EQ(requests.front().value("identity").toString().toStdString(), "001A2B3C4D5E0000");
    }

    // Answers that hold the acknowledgement frame without being exactly it.
    kxtest::Fault(sim, "silent");
    const QByteArray ack = AcknowledgementFrame();
    const struct
    {
        const char* what;
        std::vector<QByteArray> datagrams;
    } near[] = {
        {"frame and a trailing byte", {ack + QByteArray(1, '\0')}},
        {"a byte before the frame", {QByteArray(1, 'x') + ack}},
        {"the frame twice in one datagram", {ack + ack}},
        {"the frame split over two datagrams", {ack.left(3), ack.mid(3)}},
    };
    for (const auto& a : near) {
        SCOPED_TRACE(a.what);
        CRawResponder responder(a.datagrams);
        ASSERT_TRUE(responder.Start());
        EXPECT_FALSE(ctrl->ChangeConnectionParams(params));
        EXPECT_GT(responder.Answered(), 0) << "the request never reached the responder";
    }

    // A device with another serial number does not answer a request that
    // is not meant for it.
    kxtest::Heal(sim);
    kxtest::SetState(sim, {{"network", QJsonObject{{"ip", kDeviceAddress}}},
                           {"identity", QJsonObject{{"serial", "001A2B3C4D5D"}}}});
    EXPECT_FALSE(ctrl->ChangeConnectionParams(params));
    EXPECT_EQ(kxtest::State(sim).value("network").toObject().value("ip").toString().toStdString(),
              kDeviceAddress)
        << "the settings of the other device are unchanged";
}

TEST_F(DravxAddressChangeNs, TheExactAnswerIsSuccessAfterTheRestartWait)
{
    api->SetOperationTimeout(1.0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(ctrl->ChangeConnectionParams(params));
    EXPECT_GE(timer.elapsed(), 15000) << "the device gets time to restart its network";

    const std::vector<QJsonObject> requests = SetNetworkRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().value("via").toString().toStdString(), "udp");
    EXPECT_EQ(requests.front().value("address").toInt(), 0);
    EXPECT_EQ(requests.front().value("length").toInt(), 56);
    const QJsonObject net = kxtest::State(sim).value("network").toObject();
    EXPECT_EQ(net.value("ip").toString().toStdString(), "198.18.9.77");
    EXPECT_EQ(net.value("mask").toString().toStdString(), "255.255.255.0");
    EXPECT_EQ(net.value("dhcp").toInt(), 1);
    EXPECT_EQ(net.value("name").toString().toStdString(), "line 4 east");
    EXPECT_EQ(net.value("gateway").toString().toStdString(), "198.18.9.254");
    EXPECT_EQ(net.value("dns1").toString().toStdString(), "198.18.9.53");
    EXPECT_EQ(net.value("dns2").toString().toStdString(), "0.0.0.0");
    // The controller object keeps what discovery gave it.
    EXPECT_EQ(ctrl->GetConnectionParam(0), kDeviceAddress);
}

} // namespace

// A network controller whose TCP peer goes away reports it to the host: a
// "Connection timeout." log event from the library, then the disconnect
// event, both for that controller and in that order.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHostAddress>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ModelTestController.h"
#include "api/KxLibAPI.h"
#include "api/LibraryEntry.h"
#include "api/TcpSocket.h"
#include "support/TestController.h"

using kxlib::IKxController;

namespace {

class CEventLog final : public kxlib::ICallbackEvent
{
public:
    struct Event
    {
        int code;
        IKxController* controller;
        std::string text;
        std::string source;
        EM_TYPE type;
    };

    void OnConnect(IKxController* c) override { Add({KXLIB_EVENT_CONNECT, c, "", "", EM_TYPE_INFO}); }
    void OnDisconnect(IKxController* c) override
    {
        Add({KXLIB_EVENT_DISCONNECT, c, "", "", EM_TYPE_INFO});
    }
    void OnLog(IKxController* c, _EventMessage m) override
    {
        Add({KXLIB_EVENT_LOG, c, m.message, m.source, m.type});
    }
    std::vector<Event> Events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
    }

private:
    void Add(const Event& e)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(e);
    }
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
};

// A listening TCP socket on 127.0.0.1 with a port chosen by the kernel.
struct LoopbackListener
{
    int fd = -1;
    unsigned short port = 0;

    bool Open()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            ::listen(fd, 1) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return false;
        port = ntohs(addr.sin_port);
        return true;
    }
    ~LoopbackListener()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool WaitFor(const std::function<bool()>& condition, double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > seconds * 1000)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

TEST(ControllerLostLink, PeerClosingRaisesTimeoutLogThenDisconnect)
{
    LoopbackListener listener;
    ASSERT_TRUE(listener.Open());

    kxlib::InitKxLibAPI();
    kxlib::CKxLibAPI* api = kxlib::s_api;
    ASSERT_NE(api, nullptr);
    CEventLog log;
    ASSERT_TRUE(api->RegisterCallback(&log));

    // Created on the worker, which owns controllers and their sockets.
    kxtest::CModelTestController* controller = nullptr;
    kxtest::RunOnWorker(api, [&]() {
        auto* socket = new kxlib::CTcpSocket(QHostAddress(QHostAddress::LocalHost), listener.port);
        controller = new kxtest::CModelTestController(socket, api);
        controller->SetSocketAddress(QHostAddress(QStringLiteral("127.0.0.1")));
        controller->SetConnectionParams(CT_ETHERNET, {"127.0.0.1", "255.0.0.0"});
        api->Controllers().push_back(controller);
    });
    ASSERT_TRUE(controller->IsConnectable());
    ASSERT_TRUE(controller->Connect());
    const int peer = ::accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(controller->IsConnected());
    log.Clear();

    ::close(peer);
    ASSERT_TRUE(WaitFor(
        [&]() {
            for (const auto& e : log.Events())
                if (e.code == KXLIB_EVENT_DISCONNECT)
                    return true;
            return false;
        },
        5.0))
        << "no disconnect event after the peer closed";

    const std::vector<CEventLog::Event> events = log.Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].code, KXLIB_EVENT_LOG);
    EXPECT_EQ(events[0].text, "Connection timeout.");
    EXPECT_EQ(events[0].source, "KxLibAPI");
    EXPECT_EQ(events[0].type, EM_TYPE_INFO);
    EXPECT_EQ(events[0].controller, static_cast<IKxController*>(controller));
    EXPECT_EQ(events[1].code, KXLIB_EVENT_DISCONNECT);
    EXPECT_EQ(events[1].controller, static_cast<IKxController*>(controller));

    EXPECT_TRUE(api->UnregisterCallback(&log));
    kxlib::ExitKxLibAPI();
}

// A network controller whose TCP peer goes away reports it to the host: a
// "Connection timeout." log event from the library, then the disconnect
// event, both for that controller and in that order.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHostAddress>

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "LoopbackModelController.h"
#include "api/KxLibAPI.h"
#include "api/LibraryEntry.h"
#include "api/TcpSocket.h"
#include "support/ControllerFixture.h"
#include "support/LoopbackListener.h"
#include "support/TestController.h"
#include "support/Timing.h"

using kxlib::IKxController;
using kxtest::CEventLog;

TEST(ControllerLostLink, PeerClosingRaisesTimeoutLogThenDisconnect)
{
    kxtest::LoopbackListener listener;
    ASSERT_TRUE(listener.Open(1));

    kxlib::InitKxLibAPI();
    kxlib::CKxLibAPI* api = kxlib::s_api;
    ASSERT_NE(api, nullptr);
    CEventLog log;
    ASSERT_TRUE(api->RegisterCallback(&log));

    // Created on the worker, which owns controllers and their sockets.
    kxtest::CModelTestController* controller =
        kxtest::AddLoopbackModelController(api, listener.port);
    ASSERT_TRUE(controller->IsConnectable());
    ASSERT_TRUE(controller->Connect());
    const int peer = ::accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(controller->IsConnected());
    log.Clear();

    ::close(peer);
    ASSERT_TRUE(kxtest::WaitUntil(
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
    EXPECT_EQ(events[0].message.message, "Connection timeout.");
    EXPECT_EQ(events[0].message.source, "KxLibAPI");
    EXPECT_EQ(events[0].message.type, EM_TYPE_INFO);
    EXPECT_EQ(events[0].controller, static_cast<IKxController*>(controller));
    EXPECT_EQ(events[1].code, KXLIB_EVENT_DISCONNECT);
    EXPECT_EQ(events[1].controller, static_cast<IKxController*>(controller));

    EXPECT_TRUE(api->UnregisterCallback(&log));
    kxlib::ExitKxLibAPI();
}

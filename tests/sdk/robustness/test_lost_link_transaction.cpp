// A network controller whose link goes down between the start of a
// transaction and the host's wait for it: the wait fails, and once the link
// is back the controller takes transactions again instead of refusing every
// one as still busy.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHostAddress>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "api/KxLibAPI.h"
#include "api/LibraryEntry.h"
#include "api/TcpSocket.h"
#include "sdk/model/LoopbackModelController.h"
#include "support/LoopbackListener.h"
#include "support/TestController.h"
#include "support/Timing.h"

namespace {

TEST(LostLinkTransaction, TransactionBrokenOffByTheLinkEndsAndTheNextOneRuns)
{
    kxtest::LoopbackListener listener;
    ASSERT_TRUE(listener.Open());
    kxlib::InitKxLibAPI();
    kxlib::CKxLibAPI* api = kxlib::s_api;
    ASSERT_NE(api, nullptr);
    api->SetOperationTimeout(1.0);

    kxtest::CModelTestController* controller =
        kxtest::AddLoopbackModelController(api, listener.port);
    // The host's wait comes at once, or after the worker's process timer
    // has seen the lost link itself.
    for (int delayMs : {0, 200}) {
        SCOPED_TRACE(delayMs);
        ASSERT_TRUE(controller->Connect());
        int peer = ::accept(listener.fd, nullptr, nullptr);
        ASSERT_GE(peer, 0);

        ASSERT_TRUE(controller->BeginTransaction(TR_READ_ALL));
        ::close(peer);
        ASSERT_TRUE(kxtest::WaitUntil([&]() { return !controller->IsConnected(); }, 5.0));
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));

        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(controller->WaitForTransaction())
            << "a transaction without a link was reported done";
        EXPECT_LT(timer.elapsed(), 1500);
        EXPECT_EQ(controller->GetTransaction(), TR_NONE);

        ASSERT_TRUE(controller->Connect());
        peer = ::accept(listener.fd, nullptr, nullptr);
        ASSERT_GE(peer, 0);
        EXPECT_TRUE(controller->BeginTransaction(TR_READ_ALL))
            << "the controller still counts itself busy";
        EXPECT_TRUE(controller->WaitForTransaction());
        ::close(peer);
        ASSERT_TRUE(kxtest::WaitUntil([&]() { return !controller->IsConnected(); }, 5.0));
    }
    kxlib::ExitKxLibAPI();
}

} // namespace

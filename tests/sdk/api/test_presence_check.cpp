// Before a search every listed controller is asked whether it is still there,
// within its family's time: a device of this system's families that stopped
// answering is dropped after about 1 s, not after the 5 s a controller of no
// family gets.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>

#include "api/KxLibAPI.h"
#include "model/KxControllerBase.h"
#include "support/ControllerFixture.h"
#include "support/SimulatorCommand.h"
#include "support/TestController.h"

using namespace kxlib;

namespace {

TEST(PresenceCheck, SilentDevicesOfTheFamiliesAreDroppedWithinTheirTime)
{
    for (const bool text : {true, false}) {
        SCOPED_TRACE(text ? "text family" : "serial family");
        kxtest::CEventLog events;
        CKxLibAPI* api = kxtest::StartLibrary(events, 2.0);
        ASSERT_NE(api, nullptr);
        kxtest::CSimulatorProcess sim;
        CKxControllerBase* ctrl = nullptr;
        if (text) {
            const QString address = kxtest::UniqueLoopbackAddress(43);
            ASSERT_TRUE(sim.Start(kxtest::kTextSimulator, {"--address", address}));
            ctrl = kxtest::AddTcpTextController(api, address);
        } else {
            ASSERT_TRUE(sim.Start(kxtest::kSerialSimulator, {"--model", "KX1"}));
            ctrl =
                kxtest::AddSerialKxController(api, sim.ReadyInfo().value("pty").toString(), "KX1");
        }
        ASSERT_NE(ctrl, nullptr);
        ASSERT_TRUE(ctrl->Connect());
        ASSERT_TRUE(ctrl->BeginTransaction(TR_READ_ALL) && ctrl->WaitForTransaction());

        kxtest::Fault(sim, "silent");
        QElapsedTimer timer;
        timer.start();
        kxtest::RunOnWorker(api, [&]() { api->RemoveDisconnectedDevices(); });
        const qint64 ms = timer.elapsed();
        EXPECT_GE(ms, 800) << "the device was asked for the whole time";
        EXPECT_LT(ms, 2500) << "the check took more than its family's time";
        const std::vector<IKxController*>& listed = api->GetAllControllers();
        EXPECT_EQ(std::count(listed.begin(), listed.end(), static_cast<IKxController*>(ctrl)), 0);

        kxtest::StopLibrary(api, events);
        sim.Stop();
    }
}

} // namespace

// The trigger-active write of the family tests against the simulated
// devices: input 0 asked active and input 1 inactive on a device that holds
// the opposite, and the ways the write ends.
#ifndef KXTEST_TRIGGERACTIVEWRITE_H
#define KXTEST_TRIGGERACTIVEWRITE_H

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "model/KxControllerBase.h"

namespace kxtest {

enum class WriteEnding
{
    DeviceTakes, // the device confirms the write
    WaitRunsOut, // the device ignores it; the host's wait runs out
    HostAborts   // the device ignores it; the host aborts the write
};

struct WriteEndingRow
{
    const char* name;
    WriteEnding ending;
};

inline const WriteEndingRow kWriteEndings[] = {
    {"device takes the write", WriteEnding::DeviceTakes},
    {"device ignores the write, the wait runs out", WriteEnding::WaitRunsOut},
    {"device ignores the write, the host aborts", WriteEnding::HostAborts}};

// Asks for input 0 active and input 1 inactive, writes the states and ends
// the write as `ending` says; the wait reports whether the device took it.
inline void WriteFlippedStates(kxlib::CKxControllerBase* ctrl, WriteEnding ending)
{
    ctrl->SetTriggerActive(0, TM_ENABLED);
    ctrl->SetTriggerActive(1, TM_DISABLED);
    ASSERT_TRUE(ctrl->BeginTransaction(TR_WRITE_TRIGGER_ACTIVE));
    if (ending == WriteEnding::HostAborts) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ctrl->AbortTransaction();
    } else {
        EXPECT_EQ(ctrl->WaitForTransaction(), ending == WriteEnding::DeviceTakes);
    }
    ASSERT_EQ(ctrl->GetTransaction(), TR_NONE);
}

// The model's states of inputs 0 and 1: those the write asks for when
// `flipped`, else those the device holds before it.
inline void ExpectStates(const kxlib::CKxControllerBase* ctrl, bool flipped)
{
    EXPECT_EQ(ctrl->GetTriggerActive(0), flipped ? TM_ENABLED : TM_DISABLED);
    EXPECT_EQ(ctrl->GetTriggerActive(1), flipped ? TM_DISABLED : TM_ENABLED);
}

} // namespace kxtest

#endif

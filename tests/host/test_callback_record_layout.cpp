// The callback record crosses the library boundary into C hosts: its layout
// as a C compiler sees it must be the one the library fills.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "../sdk/api/FakeApiObjects.h"
#include "api/CallbackEventHandler.h"
#include "callback_record_c.h"
#include "kxlib.h"

// The C side reports its own size and offsets, and each is compared with what the C++ compiler
// computes for the same struct. If a field is added, moved or resized on one side alone, at least
// one of these comparisons should fail before a C host reads the wrong bytes.
TEST(CallbackRecordLayout, CAndCppAgreeOnEveryField)
{
    KxTestRecordLayout c;
    kxtest_c_record_layout(&c);
    EXPECT_EQ(c.size, sizeof(_kxlib_CallbackInfo));
    EXPECT_EQ(c.priority, offsetof(_kxlib_CallbackInfo, priority));
    EXPECT_EQ(c.time, offsetof(_kxlib_CallbackInfo, time));
    EXPECT_EQ(c.type, offsetof(_kxlib_CallbackInfo, type));
    EXPECT_EQ(c.code, offsetof(_kxlib_CallbackInfo, code));
    EXPECT_EQ(c.message, offsetof(_kxlib_CallbackInfo, message));
    EXPECT_EQ(c.source, offsetof(_kxlib_CallbackInfo, source));
    // Field order and widths as the record defines them.
    EXPECT_EQ(c.priority, 0u);
    // Strict comparisons pin the field order but leave the padding between fields to the platform.
    EXPECT_LT(c.priority, c.time);
    EXPECT_LT(c.time, c.type);
    EXPECT_LT(c.type, c.code);
    EXPECT_LT(c.code, c.message);
    EXPECT_LT(c.message, c.source);
    // The operand of sizeof is not evaluated, so the null pointer is never followed; only the
    // field's type is used.
    EXPECT_EQ(sizeof(static_cast<_kxlib_CallbackInfo*>(nullptr)->time), 8u);
}

TEST(CallbackRecordLayout, ACCallbackReadsWhatTheLibraryWrote)
{
    kxtest::CFakeLibAPI api;
    kxtest::CFakeController controller;
    // The handler is shared by the whole process, and a callback left stored in it would make the
    // registration below fail.
    kxlib::s_callbackHandler.Reset();
    std::memset(&kxtest_c_seen, 0, sizeof(kxtest_c_seen));
    ASSERT_TRUE(kxlib_IKxLibAPI_RegisterCallback(&api, &kxtest_c_callback));

    _EventMessage message;
    message.priority = EM_PRIORITY_DEFAULT;
    // The value is negative and needs more than 32 bits, so both a lost sign and a truncation
    // would show.
    message.time = -1234567890123LL;
    message.type = EM_TYPE_ERROR;
    message.code = 0xC0FFEEu;
    message.message = "Could not connect to device.";
    message.source = "KxLibAPI";
    kxlib::s_callbackHandler.OnLog(&controller, message);

    EXPECT_EQ(kxtest_c_seen.calls, 1);
    EXPECT_EQ(kxtest_c_seen.api, static_cast<void*>(static_cast<kxlib::IKxLibAPI*>(&api)));
    // The fake controller has several base classes, so the cast to IKxController picks the base
    // whose address the callback receives.
    EXPECT_EQ(kxtest_c_seen.controller,
              static_cast<void*>(static_cast<kxlib::IKxController*>(&controller)));
    EXPECT_EQ(kxtest_c_seen.eventCode, unsigned(KXLIB_EVENT_LOG));
    // Plain numbers are used here and for the type, because a C host sees the values and not the
    // C++ enumerators.
    EXPECT_EQ(kxtest_c_seen.priority, 1u);
    EXPECT_EQ(kxtest_c_seen.time, -1234567890123LL);
    EXPECT_EQ(kxtest_c_seen.type, 2u);
    EXPECT_EQ(kxtest_c_seen.code, 0xC0FFEEu);
    EXPECT_STREQ(kxtest_c_seen.message, "Could not connect to device.");
    EXPECT_STREQ(kxtest_c_seen.source, "KxLibAPI");

    EXPECT_TRUE(kxlib_IKxLibAPI_UnregisterCallback(&api, &kxtest_c_callback));
}

/*
 * Declares the plain C records through which a C++ test reads the callback record's layout and the
 * last event a C callback received, with C linkage for both languages.
 */
#ifndef KXTEST_CALLBACK_RECORD_C_H
#define KXTEST_CALLBACK_RECORD_C_H

#include <stddef.h>
#include <stdint.h>

#include "kxlib.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KxTestRecordLayout
{
    size_t size, priority, time, type, code, message, source;
} KxTestRecordLayout;

typedef struct KxTestSeenEvent
{
    int calls;
    void* api;
    void* controller;
    unsigned int eventCode;
    uint32_t priority;
    int64_t time;
    uint32_t type;
    uint32_t code;
    /* Holds at most 127 characters and the terminator; longer messages are cut. */
    char message[128];
    char source[32];
} KxTestSeenEvent;

void kxtest_c_record_layout(KxTestRecordLayout* layout);
extern KxTestSeenEvent kxtest_c_seen;
int kxtest_c_callback(void* api, void* controller, unsigned int eventCode,
                      const _kxlib_CallbackInfo* info);

#ifdef __cplusplus
}
#endif

#endif

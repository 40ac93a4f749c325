/*
 * The callback record as a C host compiler lays it out, and a C callback that
 * reads an event through that layout. Linked into a C++ test that compares
 * both with what the library writes.
 */
#include <stddef.h>
#include <string.h>

#include "kxlib.h"

#include "callback_record_c.h"

void kxtest_c_record_layout(KxTestRecordLayout* layout)
{
    layout->size = sizeof(_kxlib_CallbackInfo);
    layout->priority = offsetof(_kxlib_CallbackInfo, priority);
    layout->time = offsetof(_kxlib_CallbackInfo, time);
    layout->type = offsetof(_kxlib_CallbackInfo, type);
    layout->code = offsetof(_kxlib_CallbackInfo, code);
    layout->message = offsetof(_kxlib_CallbackInfo, message);
    layout->source = offsetof(_kxlib_CallbackInfo, source);
}

KxTestSeenEvent kxtest_c_seen;

int kxtest_c_callback(void* api, void* controller, unsigned int eventCode,
                      const _kxlib_CallbackInfo* info)
{
    ++kxtest_c_seen.calls;
    kxtest_c_seen.api = api;
    kxtest_c_seen.controller = controller;
    kxtest_c_seen.eventCode = eventCode;
    kxtest_c_seen.priority = info->priority;
    kxtest_c_seen.time = info->time;
    kxtest_c_seen.type = info->type;
    kxtest_c_seen.code = info->code;
    kxtest_c_seen.message[0] = '\0';
    kxtest_c_seen.source[0] = '\0';
    if (info->message != NULL)
        strncat(kxtest_c_seen.message, info->message, sizeof(kxtest_c_seen.message) - 1);
    if (info->source != NULL)
        strncat(kxtest_c_seen.source, info->source, sizeof(kxtest_c_seen.source) - 1);
    return 0;
}

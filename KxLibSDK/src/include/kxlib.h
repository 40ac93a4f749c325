/*
 * libKxLib: the strobe controller SDK.
 *
 * This is the only header a host needs. It compiles as C (C99) and as C++.
 * Objects travel as opaque handles (void*), texts as const char* that point
 * into buffers of the calling thread, lists as a pointer and a count.
 */
#ifndef KXLIB_H
#define KXLIB_H

#ifdef __cplusplus
#include <cstdint>
#else
#include <stdbool.h>
#include <stdint.h>
#endif

#if defined(KXLIB_BUILDING_LIBRARY)
#define KXLIB_EXPORT __attribute__((visibility("default")))
#else
#define KXLIB_EXPORT
#endif

/* Device exchanges, as bit flags. */
typedef enum Transaction {
    TR_NONE = 0,
    TR_READ_ALL = 1,
    TR_READ_PARAMS = 2,
    TR_READ_STATUS = 4,
    TR_READ_LIGHTHEAD = 8,
    TR_WRITE_PARAMS = 16,
    TR_RAW_SEND = 32,
    TR_READ_TRIGGER_ACTIVE = 64,
    TR_WRITE_TRIGGER_ACTIVE = 128,
    TR_SAVE_PARAMS = 256
} Transaction;

/* Running modes, as bit flags. */
typedef enum _RunMode {
    RM_OFF = 1,
    RM_EXTERNAL_TRIGGER = 2,
    RM_CONTINUOUS = 4,
    RM_SOFTWARE_TRIGGER = 8,
    RM_EXTERNAL_SWITCH = 16,
    RM_TRIGGER = 32,
    RM_INTERNAL_TRIGGER = 64
} _RunMode;

typedef enum _TrgEdge {
    TE_NONE = 0,
    TE_POSITIVE = 1,
    TE_NEGATIVE = 2
} _TrgEdge;

typedef enum _TriggerMode {
    TM_DISABLED = 0,
    TM_ENABLED = 1
} _TriggerMode;

typedef enum _ConnectionType {
    CT_SERIAL = 1,
    CT_SERIAL_2 = 2,
    CT_ETHERNET = 4,
    CT_NETWORK_8 = 8,
    CT_NETWORK_16 = 16
} _ConnectionType;

/* Any network connection type. */
#define CT_NETWORK_MASK 0x1C

typedef enum EM_PRIORITY {
    EM_PRIORITY_DEFAULT = 1
} EM_PRIORITY;

typedef enum EM_TYPE {
    EM_TYPE_INFO = 0,
    EM_TYPE_WARNING = 1,
    EM_TYPE_ERROR = 2,
    EM_TYPE_CRITICAL_ERROR = 3
} EM_TYPE;

/* Event codes passed to the host callback. */
#define KXLIB_EVENT_CONNECT 1
#define KXLIB_EVENT_DISCONNECT 2
#define KXLIB_EVENT_LOG 3

/* The record handed to the host callback. Its texts are valid only while
 * the callback runs. */
typedef struct _kxlib_CallbackInfo {
    uint32_t priority;
    int64_t time;
    uint32_t type;
    uint32_t code;
    const char* message;
    const char* source;
} _kxlib_CallbackInfo;

/* Called on the library's worker thread; it must not call a blocking
 * library function. The result is ignored. */
typedef int (*kxlib_CallbackFunction)(void* api, void* controller, unsigned int eventCode,
                                      const _kxlib_CallbackInfo* info);

#ifdef __cplusplus
extern "C" {
#endif

/* Library lifetime. */
KXLIB_EXPORT void kxlib_InitKxLibAPI(void);
KXLIB_EXPORT void kxlib_ExitKxLibAPI(void);
KXLIB_EXPORT void* kxlib_GetKxLibAPI(void);

/* KXLIB_FUNCTIONS: the interface functions follow here. */

#ifdef __cplusplus
}
#endif

#endif /* KXLIB_H */

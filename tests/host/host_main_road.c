/*
 * The main road of a C host against one controller found by an address-range
 * search: init, callback, search, list, connect, read everything, change,
 * write, read back, software trigger, disconnect, unregister, exit. Built only
 * against the public header and linked to the shared library.
 *
 * usage: host_main_road <IPv4 address of the controller>
 * Prints "channel0_ma=<n>" with the current written to channel 0.
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "kxlib.h"

#include "host_check.h"

/* OnEvent fills these counters, and main reads them only after the library has been shut down, so
   events raised during disconnect and exit are included. */
static int g_logEvents = 0;
static int g_deviceLogEvents = 0;
static int g_disconnectEvents = 0;
static int g_connectedSeen = 0;
static int g_disconnectedSeen = 0;
static void* g_eventApi = NULL;

/* Sorts events into the counters. A disconnect is counted without looking at info, while a log
   event counts only if info and both of its texts are present. */
static int OnEvent(void* api, void* controller, unsigned int eventCode,
                   const _kxlib_CallbackInfo* info)
{
    (void)controller;
    g_eventApi = api;
    if (eventCode == KXLIB_EVENT_DISCONNECT) {
        ++g_disconnectEvents;
    } else if (eventCode == KXLIB_EVENT_LOG && info != NULL && info->message != NULL
               && info->source != NULL) {
        ++g_logEvents;
        fprintf(stderr, "event: type %u code %u [%s] %s\n", (unsigned)info->type,
                (unsigned)info->code, info->source, info->message);
        if (strcmp(info->source, "Controller") == 0)
            ++g_deviceLogEvents;
        /* The message text is matched exactly and must come with the info type, so a change of
           wording in the library makes the final checks fail. */
        if (strcmp(info->message, "Connected to device.") == 0 && info->type == EM_TYPE_INFO)
            ++g_connectedSeen;
        if (strcmp(info->message, "Disconnected from device.") == 0)
            ++g_disconnectedSeen;
    }
    return 0;
}

/* Starts a transaction and blocks until it ends. Returns 1 only if it both started and completed;
   a failed start returns at once, without waiting. */
static int Transact(void* ctrl, int type)
{
    if (!kxlib_IKxController_BeginTransaction(ctrl, type))
        return 0;
    return kxlib_IKxController_WaitForTransaction(ctrl) ? 1 : 0;
}

/* Reads every value a host can reach; returns the number of handles seen. */
static int ReadEverything(void* ctrl)
{
    /* Counts the range handles that are not NULL. The early return of 0 below makes the caller's
       minimum check fail as well. */
    int seen = 0;
    int i, j, n;
    void* timing = kxlib_IKxController_GetTiming(ctrl);
    void* output = kxlib_IKxController_GetPhysOutput(ctrl);
    CHECK(timing != NULL && output != NULL);
    /* The timing and output parts must have handles of their own, distinct from the controller's. */
    CHECK(timing != ctrl && output != ctrl);
    if (timing == NULL || output == NULL)
        return 0;

    (void)kxlib_IKxController_GetUniqueAddress(ctrl);
    (void)kxlib_IKxController_GetSerialNumber(ctrl);
    (void)kxlib_IKxController_GetFirmwareVersion(ctrl);
    (void)kxlib_IKxController_GetHardwareVersion(ctrl);
    (void)kxlib_IKxController_GetUserDefinedName(ctrl);
    (void)kxlib_IKxController_GetFaultText(ctrl);
    (void)kxlib_IKxController_GetFsblVersion(ctrl);
    (void)kxlib_IKxController_GetFormatVersion(ctrl);
    (void)kxlib_IKxController_GetTemperature(ctrl);
    (void)kxlib_IKxController_GetInputVoltage(ctrl);
    n = kxlib_IKxController_GetStatusInfoCount(ctrl);
    for (i = 0; i < n; ++i) {
        CHECK(kxlib_IKxController_GetStatusInfoName(ctrl, i) != NULL);
        CHECK(kxlib_IKxController_GetStatusInfoValue(ctrl, i) != NULL);
    }
    /* One past the last status entry must still give a text, not NULL. The trigger and circuit
       queries below differ: they must return NULL past the end. */
    CHECK(kxlib_IKxController_GetStatusInfoName(ctrl, n) != NULL);

    n = kxlib_IKxTiming_GetTriggerInputCount(timing);
    CHECK(n == 2);
    for (i = 0; i < n; ++i) {
        void* ranges[5];
        ranges[0] = kxlib_IKxTiming_GetTriggerDelayTime(timing, i);
        ranges[1] = kxlib_IKxTiming_GetTriggerDelayOutTime(timing, i);
        ranges[2] = kxlib_IKxTiming_GetTriggerOnTime(timing, i);
        ranges[3] = kxlib_IKxTiming_GetTriggerOnOutTime(timing, i);
        ranges[4] = kxlib_IKxTiming_GetTriggerOffTime(timing, i);
        for (j = 0; j < 5; ++j) {
            /* A trigger input need not offer all five ranges, so a missing one is skipped rather
               than reported. */
            if (ranges[j] == NULL)
                continue;
            ++seen;
            CHECK(kxlib_IRangeValue_GetMin(ranges[j]) <= kxlib_IRangeValue_GetMax(ranges[j]));
        }
        (void)kxlib_IKxTiming_GetTriggerMode(timing, i);
        (void)kxlib_IKxTiming_GetTriggerEventCount(timing, i);
    }
    CHECK(kxlib_IKxTiming_GetTriggerOnTime(timing, n) == NULL);

    n = kxlib_IKxPhysOutput_GetCurrentOutputsCount(output);
    CHECK(n == 4);
    for (i = 0; i < n; ++i) {
        int lighthead = -1, circuit = -1;
        void* range = kxlib_IKxPhysOutput_GetCurrentOutputParams(output, i);
        CHECK(range != NULL);
        if (range != NULL)
            ++seen;
        (void)kxlib_IKxPhysOutput_GetLoadCurrentMeasure(output, i);
        (void)kxlib_IKxPhysOutput_GetTriggerIndex(output, i);
        (void)kxlib_IKxPhysOutput_GetCircuitIndex(output, i, &lighthead, &circuit);
    }
    n = kxlib_IKxPhysOutput_GetVoltageOutputsCount(output);
    for (i = 0; i < n; ++i) {
        CHECK(kxlib_IKxPhysOutput_GetVoltageOutputParams(output, i) != NULL);
        (void)kxlib_IKxPhysOutput_GetVoltageOutputAutosense(output, i);
        (void)kxlib_IKxPhysOutput_GetVoltageOutputMeasure(output, i);
    }

    /* The device carries one lighthead with one circuit on two channels. */
    CHECK(kxlib_IKxController_GetLightheadCount(ctrl) == 1);
    /* The count is asked again because CHECK only records a failure and carries on; without this
       guard, lighthead 0 would be used even when absent. */
    if (kxlib_IKxController_GetLightheadCount(ctrl) == 1) {
        void* lighthead = kxlib_IKxController_GetLighthead(ctrl, 0);
        /* Both text pointers are held at once on purpose: fetching the model must not overwrite
           the vendor text. */
        const char* vendor = kxlib_IKxLighthead_GetVendor(lighthead);
        const char* model = kxlib_IKxLighthead_GetModel(lighthead);
        CHECK(strcmp(vendor, "Vendor A") == 0);
        CHECK(strcmp(model, "Head 1") == 0);
        CHECK(strcmp(vendor, "Vendor A") == 0); /* still valid after the second text */
        CHECK(kxlib_IKxLighthead_GetCircuitCount(lighthead) == 1);
        CHECK(kxlib_IKxLighthead_GetCircuit(lighthead, 1) == NULL);
        if (kxlib_IKxLighthead_GetCircuitCount(lighthead) == 1) {
            void* circuit = kxlib_IKxLighthead_GetCircuit(lighthead, 0);
            void* pulse = kxlib_IKxLightheadCircuit_GetPulseCurrentRange(circuit);
            void* dc = kxlib_IKxLightheadCircuit_GetDCCurrentRange(circuit);
            /* Preset to NULL and zero, so a call that fills in nothing fails the check instead of
               leaving stray values. */
            int* channels = NULL;
            int channelCount = 0;
            (void)kxlib_IKxLightheadCircuit_GetDescription(circuit);
            kxlib_IKxLightheadCircuit_GetJoinedChannels(circuit, &channels, &channelCount);
            CHECK(channelCount == 2 && channels != NULL);
            /* Pulse and DC limits must be separate range objects, not one handle returned twice. */
            CHECK(pulse != NULL && dc != NULL && pulse != dc);
            if (pulse != NULL) {
                ++seen;
                CHECK(kxlib_IRangeValue_GetMin(pulse) <= kxlib_IRangeValue_GetMax(pulse));
            }
        }
    }
    CHECK(kxlib_IKxController_GetSignatureCount(ctrl) == 1);
    n = kxlib_IKxController_GetSignatureCount(ctrl);
    for (i = 0; i < n; ++i) {
        /* Declared inside the loop so that each signature starts from empty results and cannot
           pass on those of the one before. */
        unsigned char* bytes = NULL;
        unsigned char* page = NULL;
        int count = 0;
        int pageCount = 0;
        void* signature = kxlib_IKxController_GetSignature(ctrl, i);
        CHECK(signature != NULL);
        if (signature == NULL)
            continue;
        kxlib_IKxSignature_GetId(signature, &bytes, &count);
        kxlib_IKxSignature_GetPage(signature, 0, &page, &pageCount);
        CHECK(count == 8 && bytes != NULL);
        if (count == 8 && bytes != NULL)
            CHECK(bytes[0] == 0x23 && bytes[7] == 0x07);
        /* The page is raw bytes, not a terminated string, hence memcmp. Size and pointer are
           tested first, so the four bytes are read only from a full page. */
        CHECK(pageCount == 32 && page != NULL && memcmp(page, "LDID", 4) == 0);
    }
    return seen;
}

int main(int argc, char** argv)
{
    void* api;
    void* ctrl;
    void* output;
    void* range;
    void** handles = NULL;
    int count = 0;
    unsigned int ip;
    double target;
    int targetMa;

    /* Wrong usage exits with 2, which keeps it apart from failed checks, which exit with 1. */
    if (argc != 2) {
        fprintf(stderr, "usage: %s <controller IPv4 address>\n", argv[0]);
        return 2;
    }
    kxlib_InitKxLibAPI();
    api = kxlib_GetKxLibAPI();
    CHECK(api != NULL);
    if (api == NULL)
        return 1;
    kxlib_IKxLibAPI_SetOperationTimeout(api, 5.0);
    /* Registered before the search and the connection, so that no event of the session is missed
       by the counts checked at the end. */
    CHECK(kxlib_IKxLibAPI_RegisterCallback(api, OnEvent));

    ip = kxlib_IKxLibAPI_StringToIPAddress(api, argv[1]);
    /* The same address is given as both ends of the range, so the search covers just one host. */
    CHECK(kxlib_IKxLibAPI_FindControllersOnIp(api, "*", ip, ip));
    kxlib_IKxLibAPI_GetAllControllers(api, &handles, &count);
    CHECK(count == 1);
    /* Everything below relies on handles[0], so this failure ends the run instead of only being
       counted. The library is still shut down first. */
    if (count != 1) {
        kxlib_ExitKxLibAPI();
        return 1;
    }
    ctrl = handles[0];
    CHECK(strcmp(kxlib_IKxController_GetControllerModel(ctrl), "PELKX") == 0);
    CHECK(kxlib_IKxController_GetConnectionType(ctrl) & CT_NETWORK_MASK);
    CHECK(strcmp(kxlib_IKxController_GetConnectionParam(ctrl, 0), argv[1]) == 0);
    /* The filtered list replaces handles and count, which is why ctrl was saved before. The filter
       and the lookup by unique address must both lead to the same handle. */
    kxlib_IKxLibAPI_GetControllers(api, CT_NETWORK_MASK, argv[1], &handles, &count);
    CHECK(count == 1 && handles[0] == ctrl);
    CHECK(kxlib_IKxLibAPI_GetControllerByUnique(api, kxlib_IKxController_GetUniqueAddress(ctrl))
          == ctrl);

    CHECK(kxlib_IKxController_Connect(ctrl));
    CHECK(kxlib_IKxController_IsConnected(ctrl));
    CHECK(Transact(ctrl, TR_READ_ALL));
    /* If reading everything brought no lighthead, it is read explicitly, since ReadEverything
       expects exactly one. */
    if (kxlib_IKxController_GetLightheadCount(ctrl) == 0)
        CHECK(Transact(ctrl, TR_READ_LIGHTHEAD));
    /* The four current outputs and the pulse range already make five, so the minimum holds even if
       no trigger range is offered. */
    CHECK(ReadEverything(ctrl) >= 5);

    /* Change channel 0's current to the middle of its range, in whole mA. */
    output = kxlib_IKxController_GetPhysOutput(ctrl);
    /* This handle is used across the write and the read below, so the read must update the same
       range object. */
    range = kxlib_IKxPhysOutput_GetCurrentOutputParams(output, 0);
    target = (kxlib_IRangeValue_GetMin(range) + kxlib_IRangeValue_GetMax(range)) / 2.0;
    /* Rounds to the nearest whole milliamp: a range of 0 to 5 A gives 2.5 A and so 2500. */
    targetMa = (int)floor(target * 1000.0 + 0.5);
    /* If the output already stands at the target, one milliamp is added, 2500 becoming 2501, so
       that the write really changes something. */
    if (targetMa == (int)floor(kxlib_IRangeValue_GetValue(range) * 1000.0 + 0.5))
        targetMa += 1;
    kxlib_IRangeValue_SetValue(range, targetMa / 1000.0);
    CHECK(Transact(ctrl, TR_WRITE_PARAMS));

    /* Read back: the local value is first spoiled, then restored by the read. */
    kxlib_IRangeValue_SetValue(range, kxlib_IRangeValue_GetMin(range));
    CHECK(Transact(ctrl, TR_READ_PARAMS));
    /* Half a milliamp absorbs floating-point error but still catches a value that is one whole
       milliamp off. */
    CHECK(fabs(kxlib_IRangeValue_GetValue(range) - targetMa / 1000.0) < 0.0005);

    CHECK(kxlib_IKxController_SendSoftwareTrigger(ctrl, 1));
    /* Disconnecting comes before unregistering, because the callback has to see the disconnect
       events that are checked below. */
    kxlib_IKxController_Disconnect(ctrl);
    CHECK(!kxlib_IKxController_IsConnected(ctrl));

    CHECK(kxlib_IKxLibAPI_UnregisterCallback(api, OnEvent));
    kxlib_ExitKxLibAPI();
    CHECK(kxlib_GetKxLibAPI() == NULL);

    /* Connecting and disconnecting must each be reported exactly once, so a duplicate report fails
       too. Device log lines and disconnect events may come more than once. */
    CHECK(g_connectedSeen == 1);
    CHECK(g_disconnectedSeen == 1);
    CHECK(g_deviceLogEvents >= 1);
    CHECK(g_disconnectEvents >= 1);
    /* Only the pointer value is compared; the library has already been shut down, so api must not
       be used for calls here. */
    CHECK(g_eventApi == api);
    fprintf(stderr, "%d log events, %d disconnect events\n", g_logEvents, g_disconnectEvents);

    /* The result goes to standard output and diagnostics to standard error, so a caller can read
       the value alone. It is printed even when checks failed; the exit code tells the difference. */
    printf("channel0_ma=%d\n", targetMa);
    if (g_failures != 0) {
        fprintf(stderr, "%d checks failed\n", g_failures);
        return 1;
    }
    return 0;
}

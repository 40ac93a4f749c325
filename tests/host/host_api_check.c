/*
 * A host program as a customer writes it: C99, only the public header, linked
 * against the shared library. It runs the library's lifetime, the callback
 * registration and the queries that need no device, and two threads that use
 * text and list results at the same time. Exit code 0 when every check holds.
 */
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "kxlib.h"

#include "host_check.h"

static int OnEvent(void* api, void* controller, unsigned int eventCode,
                   const _kxlib_CallbackInfo* info)
{
    (void)api;
    (void)controller;
    (void)eventCode;
    (void)info;
    return 0;
}

static int OtherEvent(void* api, void* controller, unsigned int eventCode,
                      const _kxlib_CallbackInfo* info)
{
    return OnEvent(api, controller, eventCode, info);
}

/* Two threads take turns: each stores its texts and list, lets the other
 * thread do the same, then checks that its own results are unchanged. */
typedef struct ThreadJob
{
    void* api;
    unsigned int ip;
    unsigned long long mac;
    const char* wantIp;
    const char* wantMac;
    int turn;
    int failures;
} ThreadJob;

static pthread_mutex_t g_turnMutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_turnCond = PTHREAD_COND_INITIALIZER;
static int g_turn = 0;

static void WaitTurn(int turn)
{
    pthread_mutex_lock(&g_turnMutex);
    while (g_turn != turn)
        pthread_cond_wait(&g_turnCond, &g_turnMutex);
    pthread_mutex_unlock(&g_turnMutex);
}

static void PassTurn(void)
{
    pthread_mutex_lock(&g_turnMutex);
    ++g_turn;
    pthread_cond_broadcast(&g_turnCond);
    pthread_mutex_unlock(&g_turnMutex);
}

static void* RunJob(void* arg)
{
    ThreadJob* job = (ThreadJob*)arg;
    const char* ip;
    const char* mac;
    const char* version;
    void** handles = (void**)&handles;
    int count = -1;

    WaitTurn(job->turn);
    ip = kxlib_IKxLibAPI_IPAddressToString(job->api, job->ip);
    mac = kxlib_IKxLibAPI_MACAddressToString(job->api, job->mac);
    version = kxlib_IKxLibAPI_GetAPIVersion(job->api);
    kxlib_IKxLibAPI_GetAllControllers(job->api, &handles, &count);
    PassTurn();

    /* Turns 0,1 store; turns 2,3 check after the other thread stored. */
    WaitTurn(job->turn + 2);
    if (strcmp(ip, job->wantIp) != 0 || strcmp(mac, job->wantMac) != 0
        || strcmp(version, "2.2.2.0") != 0 || handles != NULL || count != 0) {
        fprintf(stderr, "thread %d: own results changed: \"%s\" \"%s\"\n", job->turn, ip, mac);
        job->failures = 1;
    }
    PassTurn();
    return NULL;
}

/* A thread that makes one call and ends while other threads hold results. */
static void* ShortLived(void* arg)
{
    kxlib_IKxLibAPI_IPAddressToString(arg, 0xFFFFFFFFu);
    return NULL;
}

int main(void)
{
    void* api;
    void** handles;
    int count;
    ThreadJob jobs[2];
    pthread_t threads[2];
    pthread_t shortLived;
    const char* mainIp;
    int i;

    CHECK(kxlib_GetKxLibAPI() == NULL);
    kxlib_InitKxLibAPI();
    api = kxlib_GetKxLibAPI();
    CHECK(api != NULL);
    if (api == NULL)
        return 1;

    CHECK_TEXT(kxlib_IKxLibAPI_GetAPIVersion(api), "2.2.2.0");
    CHECK_TEXT(kxlib_IKxLibAPI_GetSupportedControllers(api),
               "KX1,KX6,PELKX,DRAVX,PELK4,DRAV1,DRAV2,DRAV4,ZAFT-QEM");

    /* Address conversions. */
    CHECK_TEXT(kxlib_IKxLibAPI_IPAddressToString(api, 0xC0A8000Au), "192.168.0.10");
    CHECK_TEXT(kxlib_IKxLibAPI_IPAddressToString(api, 0x0A000001u), "10.0.0.1");
    CHECK(kxlib_IKxLibAPI_StringToIPAddress(api, ".168.0.") == 0x00A80000u);
    CHECK(kxlib_IKxLibAPI_StringToIPAddress(api, "10..0.1") == 0x0A000001u);
    CHECK(kxlib_IKxLibAPI_StringToIPAddress(api, "192.168.0.10") == 0xC0A8000Au);
    (void)kxlib_IKxLibAPI_StringToIPAddress(api, "");
    (void)kxlib_IKxLibAPI_StringToIPAddress(api, NULL);
    CHECK_TEXT(kxlib_IKxLibAPI_MACAddressToString(api, 0xFFFF00AB01020304ull), "00:AB:01:02:03:04");
    CHECK_TEXT(kxlib_IKxLibAPI_MACAddressToString(api, 0x0000A1B2C3D4E5F6ull), "A1:B2:C3:D4:E5:F6");

    /* Time-out: 10 s by default, stored as given. */
    CHECK(kxlib_IKxLibAPI_GetOperationTimeout(api) == 10.0);
    kxlib_IKxLibAPI_SetOperationTimeout(api, 2.5);
    CHECK(kxlib_IKxLibAPI_GetOperationTimeout(api) == 2.5);
    kxlib_IKxLibAPI_SetOperationTimeout(api, 10.0);

    /* Callback registration. */
    CHECK(!kxlib_IKxLibAPI_UnregisterCallback(api, OnEvent));
    CHECK(kxlib_IKxLibAPI_RegisterCallback(api, OnEvent));
    CHECK(!kxlib_IKxLibAPI_RegisterCallback(api, OnEvent));
    CHECK(!kxlib_IKxLibAPI_RegisterCallback(api, OtherEvent));
    CHECK(kxlib_IKxLibAPI_UnregisterCallback(api, OtherEvent));
    CHECK(!kxlib_IKxLibAPI_UnregisterCallback(api, OnEvent));
    CHECK(kxlib_IKxLibAPI_RegisterCallback(api, OnEvent));

    /* Nothing has been searched: every list is empty. */
    handles = (void**)&api;
    count = -1;
    kxlib_IKxLibAPI_GetAllControllers(api, &handles, &count);
    CHECK(handles == NULL);
    CHECK(count == 0);
    handles = (void**)&api;
    count = -1;
    kxlib_IKxLibAPI_GetControllers(api, CT_NETWORK_MASK | CT_SERIAL, "", &handles, &count);
    CHECK(handles == NULL);
    CHECK(count == 0);
    kxlib_IKxLibAPI_GetControllers(api, CT_SERIAL, NULL, NULL, NULL);
    CHECK(kxlib_IKxLibAPI_GetControllerByUnique(api, "00:11:22:33:44:55") == NULL);
    CHECK(kxlib_IKxLibAPI_GetControllerByUnique(api, NULL) == NULL);
    CHECK(kxlib_IKxLibAPI_CreateDummyController(api, "PELKX", "x") == NULL);

    /* Two threads with their own results, while a third comes and goes. */
    mainIp = kxlib_IKxLibAPI_IPAddressToString(api, 0x7F000001u);
    memset(jobs, 0, sizeof(jobs));
    jobs[0].api = api;
    jobs[0].ip = 0x01020304u;
    jobs[0].mac = 0x010203040506ull;
    jobs[0].wantIp = "1.2.3.4";
    jobs[0].wantMac = "01:02:03:04:05:06";
    jobs[0].turn = 0;
    jobs[1].api = api;
    jobs[1].ip = 0xFEFDFCFBu;
    jobs[1].mac = 0xAABBCCDDEEFFull;
    jobs[1].wantIp = "254.253.252.251";
    jobs[1].wantMac = "AA:BB:CC:DD:EE:FF";
    jobs[1].turn = 1;
    for (i = 0; i < 2; ++i)
        CHECK(pthread_create(&threads[i], NULL, RunJob, &jobs[i]) == 0);
    CHECK(pthread_create(&shortLived, NULL, ShortLived, api) == 0);
    pthread_join(shortLived, NULL);
    for (i = 0; i < 2; ++i) {
        pthread_join(threads[i], NULL);
        CHECK(jobs[i].failures == 0);
    }
    CHECK_TEXT(mainIp, "127.0.0.1");

    CHECK(kxlib_IKxLibAPI_UnregisterCallback(api, OnEvent));

    kxlib_ExitKxLibAPI();
    CHECK(kxlib_GetKxLibAPI() == NULL);
    kxlib_ExitKxLibAPI();
    CHECK(kxlib_GetKxLibAPI() == NULL);

    /* A host that exits with its callback still registered can start the
     * library again and register anew. */
    kxlib_InitKxLibAPI();
    api = kxlib_GetKxLibAPI();
    CHECK(api != NULL);
    if (api != NULL) {
        CHECK(kxlib_IKxLibAPI_RegisterCallback(api, OnEvent));
        kxlib_ExitKxLibAPI();
        kxlib_InitKxLibAPI();
        api = kxlib_GetKxLibAPI();
        CHECK(api != NULL);
        if (api != NULL)
            CHECK(kxlib_IKxLibAPI_RegisterCallback(api, OtherEvent));
        kxlib_ExitKxLibAPI();
    }
    CHECK(kxlib_GetKxLibAPI() == NULL);

    if (g_failures != 0) {
        fprintf(stderr, "%d checks failed\n", g_failures);
        return 1;
    }
    printf("all host checks passed\n");
    return 0;
}

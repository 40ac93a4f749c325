#ifndef KXLIB_THREADLOCALSTORAGE_H
#define KXLIB_THREADLOCALSTORAGE_H

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <pthread.h>

#include "api/IKxController.h"
#include "api/SmartArrayPtr.h"
#include "kxlib.h"

namespace kxlib {

typedef TSmartArrayPtr<void*, IKxController*> TDeviceArrayPtr;
typedef TSmartArrayPtr<int, int> TIntArrayPtr;
typedef TSmartArrayPtr<unsigned char, unsigned char> TByteArrayPtr;

// The result buffers of one calling thread. Texts and lists that exported
// functions return point in here; they stay valid until the same thread uses
// the same buffer again.
struct CThreadBuffers
{
    enum
    {
        STRING_COUNT = 22,
        STRING_LIST_COUNT = 1,
        DEVICE_ARRAY_COUNT = 2,
        CALLBACK_INFO_COUNT = 3,
        INT_ARRAY_COUNT = 1,
        BYTE_ARRAY_COUNT = 2
    };

    CThreadBuffers();
    CThreadBuffers(const CThreadBuffers&) = delete;
    CThreadBuffers& operator=(const CThreadBuffers&) = delete;

    std::string strings[STRING_COUNT];
    std::vector<std::string> connectionParams[STRING_LIST_COUNT];
    TDeviceArrayPtr deviceArrays[DEVICE_ARRAY_COUNT];
    _kxlib_CallbackInfo callbackInfos[CALLBACK_INFO_COUNT];
    TIntArrayPtr channelArrays[INT_ARRAY_COUNT];
    TByteArrayPtr byteArrays[BYTE_ARRAY_COUNT];

    // Links of the storage's list of live sets.
    CThreadBuffers* m_prev = nullptr;
    CThreadBuffers* m_next = nullptr;
};

// Per-thread result storage. Each thread's buffer set is a separate heap
// object whose address is kept under a thread-specific key: a thread only ever
// touches its own set, so no lock is needed after the set exists, and sets of
// other threads never move when a new thread attaches. The key's destructor
// frees a thread's set when the thread ends.
//
// The live sets are also linked in one list (under m_keyMutex): the unload
// hook frees the sets of threads that outlive the library, and a thread whose
// set the unload already freed finds it no longer listed when it ends.
//
// The object has a constant initializer and nothing to destroy, so it is
// usable from the load hook and from other static objects in any order.
class CThreadLocalStorage
{
public:
    constexpr CThreadLocalStorage() {}

    // Load and unload of the library: create and delete the key.
    bool AttachProcess();
    void DetachProcess();

    // Give the calling thread its buffer set (normally done by the getters).
    void AttachThread();
    // Nothing to do: a thread's set is freed by the key destructor at its end.
    void DetachThread() {}
    // Attach the calling thread when it has no set yet.
    void IsThreadAttached();

    // Getters: attach the calling thread first, then point into its own set.
    // Out-of-range indices give NULL.
    std::string* GetString(int index);
    std::vector<std::string>* GetConnectionParams(int index);
    TDeviceArrayPtr* GetDeviceArrayPtr(int index);
    _kxlib_CallbackInfo* GetCallbackInfo(int index);
    TIntArrayPtr* GetChannelsGroupArrayPtr(int index);
    TByteArrayPtr* GetByteArrayPtr(int index);

    // Number of buffer sets alive at the moment (for diagnostics and tests).
    int GetAttachedCount() const { return m_attachedCount.load(); }

private:
    friend void buffer_key_create();
    friend void buffer_destroy(void* data);

    void CreateKey();
    void StoreData(CThreadBuffers* buffers);
    CThreadBuffers* GetData();
    CThreadBuffers* Buffers();
    // Unlink and free one set if it is still listed (caller holds m_keyMutex).
    bool Release(CThreadBuffers* buffers);

    std::mutex m_keyMutex;
    std::atomic<bool> m_keyValid{false};
    std::atomic<int> m_attachedCount{0};
    pthread_key_t m_key{};
    CThreadBuffers* m_head = nullptr;
};

extern CThreadLocalStorage s_threadLocalStorage;

} // namespace kxlib

#endif

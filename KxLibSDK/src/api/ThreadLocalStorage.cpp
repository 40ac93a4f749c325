#include "api/ThreadLocalStorage.h"

#include <cstring>
#include <memory>

namespace kxlib {

CThreadLocalStorage s_threadLocalStorage;

static pthread_once_t buffer_key_once = PTHREAD_ONCE_INIT;

void buffer_key_create()
{
    s_threadLocalStorage.CreateKey();
}

// Key destructor: runs on a thread that ends while holding a buffer set.
void buffer_destroy(void* data)
{
    CThreadBuffers* buffers = static_cast<CThreadBuffers*>(data);
    if (buffers == nullptr)
        return;
    std::lock_guard<std::mutex> lock(s_threadLocalStorage.m_keyMutex);
    s_threadLocalStorage.Release(buffers);
}

CThreadBuffers::CThreadBuffers()
{
    std::memset(callbackInfos, 0, sizeof(callbackInfos));
}

bool CThreadLocalStorage::AttachProcess()
{
    // The first call creates the key through the once-flag; later calls (and
    // the getters after an unload hook deleted the key) come through CreateKey.
    pthread_once(&buffer_key_once, &buffer_key_create);
    if (!m_keyValid.load())
        CreateKey();
    return m_keyValid.load();
}

void CThreadLocalStorage::CreateKey()
{
    std::lock_guard<std::mutex> lock(m_keyMutex);
    if (m_keyValid.load())
        return;
    if (pthread_key_create(&m_key, &buffer_destroy) == 0)
        m_keyValid.store(true);
}

bool CThreadLocalStorage::Release(CThreadBuffers* buffers)
{
    CThreadBuffers* listed = m_head;
    while (listed != nullptr && listed != buffers)
        listed = listed->m_next;
    if (listed == nullptr)
        return false;
    if (buffers->m_prev != nullptr)
        buffers->m_prev->m_next = buffers->m_next;
    else
        m_head = buffers->m_next;
    if (buffers->m_next != nullptr)
        buffers->m_next->m_prev = buffers->m_prev;
    delete buffers;
    m_attachedCount.fetch_sub(1);
    return true;
}

void CThreadLocalStorage::DetachProcess()
{
    std::lock_guard<std::mutex> lock(m_keyMutex);
    if (!m_keyValid.load())
        return;
    pthread_setspecific(m_key, nullptr);
    // Every set still listed goes with the library, including those of
    // threads that are still running (or just ending: their key destructor
    // then finds the set gone from the list and leaves it alone).
    while (m_head != nullptr)
        Release(m_head);
    pthread_key_delete(m_key);
    m_keyValid.store(false);
}

void CThreadLocalStorage::StoreData(CThreadBuffers* buffers)
{
    pthread_setspecific(m_key, buffers);
}

CThreadBuffers* CThreadLocalStorage::GetData()
{
    return static_cast<CThreadBuffers*>(pthread_getspecific(m_key));
}

void CThreadLocalStorage::AttachThread()
{
    if (!m_keyValid.load())
        AttachProcess();
    if (!m_keyValid.load() || GetData() != nullptr)
        return;
    std::unique_ptr<CThreadBuffers> buffers(new CThreadBuffers);
    std::lock_guard<std::mutex> lock(m_keyMutex);
    if (!m_keyValid.load() || pthread_setspecific(m_key, buffers.get()) != 0)
        return;
    CThreadBuffers* added = buffers.release();
    added->m_next = m_head;
    if (m_head != nullptr)
        m_head->m_prev = added;
    m_head = added;
    m_attachedCount.fetch_add(1);
}

void CThreadLocalStorage::IsThreadAttached()
{
    if (!m_keyValid.load() || GetData() == nullptr)
        AttachThread();
}

CThreadBuffers* CThreadLocalStorage::Buffers()
{
    IsThreadAttached();
    if (m_keyValid.load()) {
        CThreadBuffers* buffers = GetData();
        if (buffers != nullptr)
            return buffers;
    }
    // No key could be made (the process ran out of keys): the thread still
    // gets buffers of its own, kept by the language's thread storage.
    thread_local std::unique_ptr<CThreadBuffers> fallback;
    if (!fallback)
        fallback.reset(new CThreadBuffers);
    return fallback.get();
}

std::string* CThreadLocalStorage::GetString(int index)
{
    if (index < 0 || index >= CThreadBuffers::STRING_COUNT)
        return nullptr;
    return &Buffers()->strings[index];
}

std::vector<std::string>* CThreadLocalStorage::GetConnectionParams(int index)
{
    if (index < 0 || index >= CThreadBuffers::STRING_LIST_COUNT)
        return nullptr;
    return &Buffers()->connectionParams[index];
}

TDeviceArrayPtr* CThreadLocalStorage::GetDeviceArrayPtr(int index)
{
    if (index < 0 || index >= CThreadBuffers::DEVICE_ARRAY_COUNT)
        return nullptr;
    return &Buffers()->deviceArrays[index];
}

_kxlib_CallbackInfo* CThreadLocalStorage::GetCallbackInfo(int index)
{
    if (index < 0 || index >= CThreadBuffers::CALLBACK_INFO_COUNT)
        return nullptr;
    return &Buffers()->callbackInfos[index];
}

TIntArrayPtr* CThreadLocalStorage::GetChannelsGroupArrayPtr(int index)
{
    if (index < 0 || index >= CThreadBuffers::INT_ARRAY_COUNT)
        return nullptr;
    return &Buffers()->channelArrays[index];
}

TByteArrayPtr* CThreadLocalStorage::GetByteArrayPtr(int index)
{
    if (index < 0 || index >= CThreadBuffers::BYTE_ARRAY_COUNT)
        return nullptr;
    return &Buffers()->byteArrays[index];
}

} // namespace kxlib

// Load and unload hooks of the library: the key exists from load to unload.
// A high priority runs them before (load) and after (unload) the ordinary
// static objects of the library.
__attribute__((constructor(101))) static void dllinit()
{
    kxlib::s_threadLocalStorage.AttachProcess();
}

__attribute__((destructor(101))) static void dllexit()
{
    kxlib::s_threadLocalStorage.DetachProcess();
}

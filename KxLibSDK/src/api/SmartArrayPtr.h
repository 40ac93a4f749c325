#ifndef KXLIB_SMARTARRAYPTR_H
#define KXLIB_SMARTARRAYPTR_H

#include <cstddef>
#include <vector>

namespace kxlib {

// An owning heap array that exported list functions hand out as a pointer and
// a count. T is the element type the host sees, V the element type of the
// vector it is filled from. It is never copied: the per-thread storage creates
// each array once and keeps it in place, and a copy would free the same memory
// twice.
template <typename T, typename V>
class TSmartArrayPtr
{
public:
    TSmartArrayPtr() {}
    ~TSmartArrayPtr() { Clear(); }

    TSmartArrayPtr(const TSmartArrayPtr&) = delete;
    TSmartArrayPtr& operator=(const TSmartArrayPtr&) = delete;

    void Clear()
    {
        if (m_ptr != nullptr && m_owns)
            delete[] m_ptr;
        m_ptr = nullptr;
        m_size = 0;
        m_owns = true;
    }

    // Same count: the array stays where it is (its contents are overwritten by
    // the caller). Otherwise the old array is freed and, for n > 0, a new one
    // of n elements is made.
    void Resize(int n)
    {
        if (n == m_size)
            return;
        Clear();
        if (n > 0) {
            m_ptr = new T[static_cast<size_t>(n)]();
            m_size = n;
            m_owns = true;
        }
    }

    void ImportFromVector(const std::vector<V>& values)
    {
        Resize(static_cast<int>(values.size()));
        for (int i = 0; i < m_size; ++i)
            m_ptr[i] = static_cast<T>(values[static_cast<size_t>(i)]);
    }

    T* Ptr() const { return m_ptr; }
    int Size() const { return m_size; }

private:
    T* m_ptr = nullptr;
    int m_size = 0;
    bool m_owns = true;
};

} // namespace kxlib

#endif

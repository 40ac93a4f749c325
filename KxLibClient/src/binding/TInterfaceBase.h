#ifndef KXCLIENT_TINTERFACEBASE_H
#define KXCLIENT_TINTERFACEBASE_H

namespace kxlib {

// A library handle as a copyable value: it holds exactly one wrapper object I
// (which holds the handle) and owns nothing. A default value holds NULL; the
// handle is what the value converts to, so `if (ctrl)` tests for "none".
template <class I, typename H = void*>
class TInterfaceBase
{
public:
    TInterfaceBase() : m_interface(nullptr) {}
    explicit TInterfaceBase(H handle) : m_interface(handle) {}
    TInterfaceBase(const TInterfaceBase& other) : m_interface(other.m_interface) {}
    TInterfaceBase& operator=(const TInterfaceBase& other)
    {
        m_interface = other.m_interface;
        return *this;
    }

    operator H() const { return m_interface.GetHandle(); }
    operator H() { return m_interface.GetHandle(); }

    I* operator->() { return &m_interface; }
    const I* operator->() const { return &m_interface; }

    const I& GetInterface() const { return m_interface; }

    bool operator==(const TInterfaceBase& other) const
    {
        return m_interface.GetHandle() == other.m_interface.GetHandle();
    }
    bool operator!=(const TInterfaceBase& other) const { return !(*this == other); }

private:
    I m_interface;
};

} // namespace kxlib

#endif

#ifndef KXTEST_NETNAMESPACE_H
#define KXTEST_NETNAMESPACE_H

#include <string>
#include <vector>

namespace kxtest {

// Builds network interfaces for a test that runs in a private network
// namespace (tests named *_ns.cpp, started by tests/tools/run_in_namespace.sh).
// Every operation first checks that the process is not in the machine's own
// network namespace and that no interface exists besides loopback and the
// ones made here; otherwise it refuses and touches nothing.
//
// Interfaces made here are named with the prefix "kxt" and removed again by
// the destructor. Addresses are given as "a.b.c.d/prefix".
class CNetNamespace
{
public:
    CNetNamespace() = default;
    ~CNetNamespace();
    CNetNamespace(const CNetNamespace&) = delete;
    CNetNamespace& operator=(const CNetNamespace&) = delete;

    // Empty when interfaces may be built here, else the reason why not.
    static std::string CheckPrivate();

    // Names of the interfaces of this process's network namespace.
    static std::vector<std::string> InterfaceNames();

    // An interface with one IPv4 address and its broadcast address (derived
    // from the prefix), up and running: a dummy interface where the kernel
    // has the driver, else one end of a veth pair whose other end, name + "p",
    // is up without an address. name: at most 14 characters.
    bool AddLink(const std::string& name, const std::string& cidr);
    // Both ends of a veth pair, each with its address, brought up.
    bool AddVeth(const std::string& name, const std::string& cidr, const std::string& peerName,
                 const std::string& peerCidr);
    // A further IPv4 address on an interface made here.
    bool AddAddress(const std::string& name, const std::string& cidr);
    // Removes one interface made here (a veth pair goes as a whole).
    bool Remove(const std::string& name);

    // What went wrong in the last failed call.
    const std::string& Error() const { return m_error; }

private:
    bool Usable(const std::string& name);
    bool Ip(const std::vector<std::string>& args);
    // Waits (up to 5 s) until the interface is up and has its carrier.
    bool WaitRunning(const std::string& name);

    std::vector<std::string> m_created;
    std::string m_error;
};

} // namespace kxtest

#endif

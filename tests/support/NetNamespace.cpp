/*
 * Creates virtual network interfaces for a test by running the ip tool, and only inside a network
 * namespace that is not shared with the parent process. The calls that add something first pass
 * Usable(), which checks the name and the namespace, then check the address text, and only then
 * let Ip() run commands. New links are noted in m_created, which decides what Remove() accepts.
 * AddLink() and AddVeth() return only after WaitRunning() has seen the interface up. The bool
 * methods report failure as false, with the reason in m_error.
 */
#include "support/NetNamespace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kxtest {

namespace {

const char kPrefix[] = "kxt";

// The array size counts the terminating null, so sizeof minus 1 compares three characters. A name
// shorter than the prefix, such as "kx", does not match.
bool OwnName(const std::string& name)
{
    return name.compare(0, sizeof(kPrefix) - 1, kPrefix) == 0;
}

// Interface names may only hold characters that ip(8) takes literally.
bool ValidName(const std::string& name)
{
    // The kernel's IFNAMSIZ is 16 including the terminating null, which leaves 15 characters.
    if (!OwnName(name) || name.size() > 15)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

bool ValidCidr(const std::string& cidr)
{
    return !cidr.empty() && cidr.size() < 20 && std::all_of(cidr.begin(), cidr.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == '/';
    }) && std::count(cidr.begin(), cidr.end(), '/') == 1;
}

// Two processes are in the same network namespace when their ns/net entries lead to the same
// inode, which is what CheckPrivate() compares.
bool NamespaceInode(const char* path, ino_t& inode)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return false;
    inode = st.st_ino;
    return true;
}

} // namespace

CNetNamespace::~CNetNamespace()
{
    while (!m_created.empty())
        Remove(m_created.back());
}

std::vector<std::string> CNetNamespace::InterfaceNames()
{
    // Asked of the kernel for this process's namespace; /sys/class/net
    // would show the namespace in which sysfs was mounted.
    std::vector<std::string> names;
    // The array ends with an entry whose index is 0 and has to be released with
    // if_freenameindex().
    if (struct if_nameindex* list = if_nameindex()) {
        for (struct if_nameindex* i = list; i->if_index != 0 && i->if_name; ++i)
            names.emplace_back(i->if_name);
        if_freenameindex(list);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string CNetNamespace::CheckPrivate()
{
    // run_in_namespace.sh enters a new namespace and then runs the test, so
    // the process that started it (ctest, a shell) is still in the machine's
    // namespace. Unknown counts as not private.
    ino_t self = 0, parent = 0;
    if (!NamespaceInode("/proc/self/ns/net", self))
        return "cannot read /proc/self/ns/net";
    const std::string parentNs = "/proc/" + std::to_string(getppid()) + "/ns/net";
    if (!NamespaceInode(parentNs.c_str(), parent))
        return "cannot read " + parentNs + " (run as root through tests/tools/run_in_namespace.sh)";
    if (self == parent)
        return "this process shares the network namespace of the process that started it "
               "(run it through tests/tools/run_in_namespace.sh)";
    // A second guard after the inode comparison: a namespace that holds, say, "eth0" is refused
    // even though it differs from the parent's.
    for (const std::string& name : InterfaceNames()) {
        if (name != "lo" && !OwnName(name))
            return "interface " + name + " was not made by the test";
    }
    return std::string();
}

// Asks CheckPrivate() again on every call. Success also clears the m_error of an earlier failure.
bool CNetNamespace::Usable(const std::string& name)
{
    if (!ValidName(name)) {
        m_error = "interface name must be kxt[a-z0-9_]*, at most 15 characters: " + name;
        return false;
    }
    m_error = CheckPrivate();
    return m_error.empty();
}

// Runs ip with `args` as separate arguments and no shell, so nothing in them is expanded or split.
// Standard error is collected for m_error, and standard output is discarded.
bool CNetNamespace::Ip(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("ip"));
    // The pointers lead into `args`, which stays alive until the child has called execvp().
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int err[2];
    if (pipe(err) != 0) {
        m_error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        m_error = std::string("fork: ") + std::strerror(errno);
        close(err[0]);
        close(err[1]);
        return false;
    }
    if (pid == 0) {
        dup2(err[1], 2);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0)
            dup2(devnull, 1);
        close(err[0]);
        close(err[1]);
        execvp("ip", argv.data());
        // Reached only when ip could not be started. _exit() keeps the child from running the
        // parent's exit handlers or flushing its copied stdio buffers, and 127 makes the parent
        // report a failure.
        _exit(127);
    }
    // The parent has to give up its write end, or read() below would never see the end of the
    // stream.
    close(err[1]);
    std::string output;
    char buf[512];
    ssize_t n;
    // The pipe is drained before waitpid(); the other way round, a child with more output than the
    // pipe holds would block and both would wait forever.
    while ((n = read(err[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0)
            output.append(buf, static_cast<size_t>(n));
    }
    close(err[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal counts as failed too.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    std::string cmd = "ip";
    for (const std::string& a : args)
        cmd += " " + a;
    m_error = cmd + " failed: " + output;
    return false;
}

bool CNetNamespace::AddLink(const std::string& name, const std::string& cidr)
{
    if (!Usable(name))
        return false;
    // The fallback below appends "p" for the peer, and 14 characters plus one reach the limit of
    // 15. The check comes first so that a name is accepted or refused regardless of which driver
    // the kernel has.
    if (name.size() > 14) {
        m_error = "interface name too long for a veth peer: " + name;
        return false;
    }
    if (!ValidCidr(cidr)) {
        m_error = "bad address " + cidr;
        return false;
    }
    if (Ip({"link", "add", name, "type", "dummy"})) {
        m_created.push_back(name);
        return Ip({"addr", "add", cidr, "broadcast", "+", "dev", name})
               && Ip({"link", "set", name, "up"}) && WaitRunning(name);
    }
    // Kernels without the dummy driver: one end of a veth pair, which is
    // running only while its peer is up as well.
    const std::string peer = name + "p";
    if (!Ip({"link", "add", name, "type", "veth", "peer", "name", peer}))
        return false;
    m_created.push_back(name);
    return Ip({"addr", "add", cidr, "broadcast", "+", "dev", name})
           && Ip({"link", "set", peer, "up"}) && Ip({"link", "set", name, "up"})
           && WaitRunning(name);
}

bool CNetNamespace::AddVeth(const std::string& name, const std::string& cidr,
                            const std::string& peerName, const std::string& peerCidr)
{
    if (!Usable(name) || !Usable(peerName))
        return false;
    if (!ValidCidr(cidr) || !ValidCidr(peerCidr)) {
        m_error = "bad address " + cidr + " or " + peerCidr;
        return false;
    }
    if (!Ip({"link", "add", name, "type", "veth", "peer", "name", peerName}))
        return false;
    // Only one end is noted, because the kernel deletes a veth pair as a whole when either end
    // goes.
    m_created.push_back(name);
    return Ip({"addr", "add", cidr, "broadcast", "+", "dev", name})
           && Ip({"addr", "add", peerCidr, "broadcast", "+", "dev", peerName})
           && Ip({"link", "set", name, "up"}) && Ip({"link", "set", peerName, "up"})
           && WaitRunning(name) && WaitRunning(peerName);
}

bool CNetNamespace::WaitRunning(const std::string& name)
{
    // A veth end reports a carrier a moment after both ends are up; sockets
    // made before that would not see the interface as running and skip it.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_error = "no socket to read interface flags";
        return false;
    }
    bool running = false;
    // At most 500 rounds of 10 ms, about 5 seconds. An ioctl() failure counts as not running yet
    // and is retried.
    for (int i = 0; i < 500 && !running; ++i) {
        ifreq request;
        std::memset(&request, 0, sizeof request);
        std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
        running = ioctl(fd, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_UP)
                  && (request.ifr_flags & IFF_RUNNING);
        if (!running)
            usleep(10000);
    }
    close(fd);
    if (!running)
        m_error = "interface " + name + " did not start running";
    return running;
}

// Accepts any interface with the test prefix, including a veth peer end that m_created does not
// list. The address needs no record of its own, since it disappears with its link.
bool CNetNamespace::AddAddress(const std::string& name, const std::string& cidr)
{
    if (!Usable(name))
        return false;
    if (!ValidCidr(cidr)) {
        m_error = "bad address " + cidr;
        return false;
    }
    return Ip({"addr", "add", cidr, "broadcast", "+", "dev", name});
}

bool CNetNamespace::Remove(const std::string& name)
{
    auto it = std::find(m_created.begin(), m_created.end(), name);
    // Veth peer ends are refused here too, as only the first name of a pair is listed.
    if (it == m_created.end()) {
        m_error = "interface " + name + " was not made here";
        return false;
    }
    m_created.erase(it);
    if (!Usable(name))
        return false;
    return Ip({"link", "del", name});
}

} // namespace kxtest

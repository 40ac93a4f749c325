#ifndef KXTEST_PRIVATEDEV_H
#define KXTEST_PRIVATEDEV_H

#include <QList>
#include <QString>

#include <sys/types.h>

namespace kxtest {

// A /dev of the test's own, for tests that list or open ports by name.
// Only for programs already running in a private mount namespace (the _ns
// tests): Mount() refuses to run in the machine's own namespace and says why
// when it lacks root.
//
// Describe the entries first, then Mount(): a tmpfs is prepared aside, filled,
// and moved over /dev. Pseudo-terminals opened before the mount stay usable:
// their descriptors are untouched, and AddBind() makes a pty slave reachable
// under a port name (a device node made with mknod alone would not do: a pty
// slave can only be opened through its own devpts file, so that file is
// bind-mounted onto a node of the same type and number).
class CPrivateDev
{
public:
    CPrivateDev() = default;
    ~CPrivateDev();
    CPrivateDev(const CPrivateDev&) = delete;
    CPrivateDev& operator=(const CPrivateDev&) = delete;

    // name: entry below /dev (no slashes).
    void AddBind(const QString& name, const QString& sourcePath); // e.g. a pty slave
    void AddCharDevice(const QString& name, dev_t device);        // mknod
    void AddFile(const QString& name);                            // plain empty file
    void AddDirectory(const QString& name);

    // Builds the /dev; false with a message in *error when it could not.
    bool Mount(QString* error);
    // Detaches the private /dev again (also done by the destructor).
    void Unmount();

    bool IsMounted() const { return m_mounted; }

    static bool IsRoot();
    // False when this process shares its mount namespace with process 1.
    static bool InPrivateMountNamespace();

private:
    enum Kind
    {
        Bind,
        CharDevice,
        File,
        Directory
    };
    struct Entry
    {
        Kind kind;
        QString name;
        QString source;
        dev_t device;
    };
    QList<Entry> m_entries;
    bool m_mounted = false;
};

} // namespace kxtest

#endif

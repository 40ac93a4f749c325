/*
 * Builds a substitute /dev from a list of entries that the Add calls collect. Mount() checks its
 * preconditions and the names first, then fills a tmpfs in a temporary directory and moves it over
 * /dev as the last step, so a failure on the way leaves /dev as it was. Unmount() takes the tree
 * off again and is driven by m_mounted, which is set only once that move has succeeded.
 */
#include "support/PrivateDev.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kxtest {

namespace {

// Takes the reason from errno, so it must follow the failed call directly. As an argument of
// fail() it is evaluated before the clean-up there can change errno.
QString Errno(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(strerror(errno)));
}

// The name is appended to the staging path: a slash or ".." could lead out of that directory, and
// an empty name or "." would mean the directory itself.
bool ValidName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
           && name != QLatin1String("..");
}

} // namespace

CPrivateDev::~CPrivateDev()
{
    Unmount();
}

void CPrivateDev::AddBind(const QString& name, const QString& sourcePath)
{
    m_entries.append({Bind, name, sourcePath, 0});
}

void CPrivateDev::AddCharDevice(const QString& name, dev_t device)
{
    m_entries.append({CharDevice, name, QString(), device});
}

void CPrivateDev::AddFile(const QString& name)
{
    m_entries.append({File, name, QString(), 0});
}

void CPrivateDev::AddDirectory(const QString& name)
{
    m_entries.append({Directory, name, QString(), 0});
}

bool CPrivateDev::IsRoot()
{
    return geteuid() == 0;
}

bool CPrivateDev::InPrivateMountNamespace()
{
    // The namespace runner execs the test in a namespace of its own, so the
    // process that started the test (ctest, a shell) sits in another one.
    // Compare with the parent, or with process 1 when the parent's entry
    // cannot be read; when neither can be read, assume the worst.
    struct stat self;
    if (stat("/proc/self/ns/mnt", &self) != 0)
        return false;
    const QByteArray parent = QByteArray("/proc/") + QByteArray::number(int(getppid())) + "/ns/mnt";
    for (const char* other : {parent.constData(), "/proc/1/ns/mnt"}) {
        struct stat st;
        // Inode and device number together identify a namespace, so a difference in either one
        // means another namespace.
        if (stat(other, &st) == 0)
            return st.st_ino != self.st_ino || st.st_dev != self.st_dev;
    }
    return false;
}

bool CPrivateDev::Mount(QString* error)
{
    QString dummy;
    // With a null error pointer the messages go to a local string, so the code below can assign
    // without checking.
    QString& err = error ? *error : dummy;

    if (!IsRoot()) {
        err = QStringLiteral("a private /dev needs root (run this test as root, e.g. through "
                             "tests/tools/run_in_namespace.sh)");
        return false;
    }
    if (!InPrivateMountNamespace()) {
        err = QStringLiteral("refusing to replace /dev: this process shares the machine's mount "
                             "namespace (run it through tests/tools/run_in_namespace.sh)");
        return false;
    }
    for (const Entry& e : m_entries) {
        if (!ValidName(e.name)) {
            err = QStringLiteral("bad entry name '%1'").arg(e.name);
            return false;
        }
    }

    // Nothing done here may propagate back to the parent namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        err = Errno("making / private");
        return false;
    }

    // mkdtemp() overwrites the X's in place, so this must be a writable array; afterwards it holds
    // the real path.
    char stage[] = "/tmp/kxtest-dev.XXXXXX";
    if (!mkdtemp(stage)) {
        err = Errno("mkdtemp");
        return false;
    }
    const QString stagePath = QString::fromLocal8Bit(stage);
    // The lazy unmount drops the tmpfs with its nodes and bind mounts in one go, which leaves an
    // empty directory for rmdir().
    auto fail = [&](const QString& message) {
        umount2(stage, MNT_DETACH);
        rmdir(stage);
        err = message;
        return false;
    };

    // MS_NODEV must not be added to these flags, as the device nodes made below could then not be
    // opened.
    if (mount("tmpfs", stage, "tmpfs", MS_NOSUID | MS_NOEXEC, "mode=0755,size=1m") != 0)
        return fail(Errno("mounting tmpfs"));

    for (const Entry& e : m_entries) {
        const QByteArray path = QFile::encodeName(stagePath + QLatin1Char('/') + e.name);
        switch (e.kind) {
        case Bind: {
            // The mount point copies the source's type and device number:
            // a directory listing reports the type of the entry below the
            // mount, and a port list must see a device there, not a file.
            const QByteArray source = QFile::encodeName(e.source);
            struct stat st;
            if (stat(source.constData(), &st) != 0)
                return fail(Errno("stat") + QStringLiteral(" (%1)").arg(e.source));
            if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
                // S_IFMT keeps the type and drops the permissions: a character device of mode
                // 020620 gets a mount point of mode 020600.
                if (mknod(path.constData(), (st.st_mode & S_IFMT) | 0600, st.st_rdev) != 0)
                    return fail(Errno("mknod of a bind target"));
            } else {
                const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
                if (fd < 0)
                    return fail(Errno("creating a bind target"));
                ::close(fd);
            }
            if (mount(source.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
                return fail(Errno("binding") + QStringLiteral(" (%1)").arg(e.source));
            break;
        }
        case CharDevice:
            if (mknod(path.constData(), S_IFCHR | 0600, e.device) != 0)
                return fail(Errno("mknod"));
            break;
        case File: {
            const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            if (fd < 0)
                return fail(Errno("creating a file"));
            ::close(fd);
            break;
        }
        case Directory:
            if (mkdir(path.constData(), 0755) != 0)
                return fail(Errno("mkdir"));
            break;
        }
    }

    // The bind mounts below the stage move along with it. The kernel refuses to move a mount whose
    // parent mount is shared, so / has to be private by now.
    if (mount(stage, "/dev", nullptr, MS_MOVE, nullptr) != 0)
        return fail(Errno("moving the prepared tree over /dev"));
    rmdir(stage);
    m_mounted = true;
    return true;
}

// The m_mounted check keeps a call without a mount, or a second call, from detaching the real
// /dev. The entry list is kept.
void CPrivateDev::Unmount()
{
    if (!m_mounted)
        return;
    umount2("/dev", MNT_DETACH);
    m_mounted = false;
}

} // namespace kxtest

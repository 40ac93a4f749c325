/*
 * Mounts a size-limited tmpfs over a temporary folder and does plain file work through that
 * folder's path. Mount has to succeed first: until then the same paths lead to the underlying
 * disk, and Fill would eat up that one. Fill and Free share one filler name, which Files also
 * lists while it exists.
 */
#include "support/TinyDisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include "support/PrivateDev.h"

namespace kxtest {

namespace {

const char kFiller[] = "filler";

} // namespace

CTinyDisk::CTinyDisk(int bytes) : m_bytes(bytes) {}

CTinyDisk::~CTinyDisk()
{
    // MNT_DETACH lets the unmount succeed even with files still open. It runs before m_folder's
    // own destructor, which could not remove a directory that is still a mount point.
    if (m_mounted)
        umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
}

bool CTinyDisk::Mount(QString* error)
{
    if (!CPrivateDev::InPrivateMountNamespace()) {
        *error = QStringLiteral("run through tests/tools/run_in_namespace.sh: a tmpfs is mounted");
        return false;
    }
    if (!m_folder.isValid()) {
        *error = QStringLiteral("no temporary folder: %1").arg(m_folder.errorString());
        return false;
    }
    const QByteArray options = "size=" + QByteArray::number(m_bytes) + ",mode=0700";
    if (mount("tmpfs", QFile::encodeName(m_folder.path()).constData(), "tmpfs", 0,
              options.constData())
        != 0) {
        *error = QStringLiteral("mount tmpfs: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    m_mounted = true;
    return true;
}

QString CTinyDisk::FilePath(const QString& name) const
{
    return m_folder.filePath(name);
}

bool CTinyDisk::Put(const QString& name, const QByteArray& content)
{
    QFile file(FilePath(name));
    // The flush hands QFile's buffer to the system, so running out of space shows here; a failed
    // call can leave a partial file.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(content) == content.size() && file.flush();
}

QByteArray CTinyDisk::Read(const QString& name) const
{
    QFile file(FilePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList CTinyDisk::Files() const
{
    return QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

bool CTinyDisk::Fill()
{
    QFile filler(FilePath(kFiller));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(512, 'f');
    while (filler.write(block) == block.size()) {
    }
    filler.close();
    struct statvfs disk;
    // The loop stops on any short or failed write, so the free block count decides the result.
    return statvfs(QFile::encodeName(m_folder.path()).constData(), &disk) == 0
           && disk.f_bavail == 0;
}

bool CTinyDisk::Free()
{
    return QFile::remove(FilePath(kFiller));
}

} // namespace kxtest

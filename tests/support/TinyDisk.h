// A disk of a few kilobytes that a test can fill up: a tmpfs mounted over a
// temporary folder, for what the program does when a save runs out of space.
#ifndef KXCLIENT_TEST_TINYDISK_H
#define KXCLIENT_TEST_TINYDISK_H

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace kxtest {

// Only for programs already running in a private mount namespace (the _ns
// tests): Mount() refuses to run in the machine's own namespace.
class CTinyDisk
{
public:
    // `bytes`: the size of the tmpfs (it counts whole pages of 4 KiB).
    explicit CTinyDisk(int bytes);
    ~CTinyDisk();
    CTinyDisk(const CTinyDisk&) = delete;
    CTinyDisk& operator=(const CTinyDisk&) = delete;

    // False with a message in *error when the tmpfs could not be mounted.
    bool Mount(QString* error);

    QString FilePath(const QString& name) const;
    // Writes a file on the disk; false when not all of it fit.
    bool Put(const QString& name, const QByteArray& content);
    QByteArray Read(const QString& name) const;
    // The names of the files on the disk, sorted.
    QStringList Files() const;

    // Takes the free space with a filler file; true when none is left.
    bool Fill();
    // Removes the filler again.
    bool Free();

private:
    QTemporaryDir m_folder;
    int m_bytes;
    bool m_mounted = false;
};

} // namespace kxtest

#endif

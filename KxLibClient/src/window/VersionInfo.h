#ifndef KXCLIENT_VERSIONINFO_H
#define KXCLIENT_VERSIONINFO_H

#include <QString>

namespace kxlib {

// The program's own version texts, and the comparison of dotted versions.
class CVersionInfo
{
public:
    CVersionInfo();
    bool ReadFileVersion(const QString& path);
    QString GetFileVersion() const { return m_fileVersion; }
    QString GetProductVersion() const { return m_productVersion; }

    // 1 when a is newer, -1 when older, 0 when equal in every part both have.
    static int CompareVersions(const QString& a, const QString& b);

private:
    QString m_fileVersion;
    QString m_productVersion;
};

} // namespace kxlib

#endif

/*
 * Holds two fixed version texts and compares dotted versions part by part from the left, the first
 * unequal pair deciding.
 */
#include "window/VersionInfo.h"

#include <QStringList>

namespace kxlib {

CVersionInfo::CVersionInfo() : m_fileVersion("0.0.0.0"), m_productVersion("1.0.1.0") {}

bool CVersionInfo::ReadFileVersion(const QString& path)
{
    // The program carries no version resource to read; the texts stay as set.
    (void)path;
    return true;
}

int CVersionInfo::CompareVersions(const QString& a, const QString& b)
{
    const QStringList partsA = a.split('.', Qt::KeepEmptyParts);
    const QStringList partsB = b.split('.', Qt::KeepEmptyParts);
    for (int i = 0;; ++i) {
        // Compared as numbers, so 1.10 is newer than 1.9; a part that is not a number counts as 0.
        const int valueA = i < partsA.size() ? partsA[i].toInt() : 0;
        const int valueB = i < partsB.size() ? partsB[i].toInt() : 0;
        if (valueA > valueB)
            return 1;
        if (valueA < valueB)
            return -1;
        // Ends with the shorter version: 1.2 against 1.2.7 gives 0.
        if (i + 1 >= partsA.size() || i + 1 >= partsB.size())
            return 0;
    }
}

} // namespace kxlib

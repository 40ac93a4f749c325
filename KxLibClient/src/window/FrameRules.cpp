/*
 * Computes the main window's size and finds and checks the paths of its pages. LookupPageFolder
 * searches the disk for a folder, PagePath joins a page name to it, and the two name checks decide
 * beforehand whether a name may be joined at all.
 */
#include "window/FrameRules.h"

#include <algorithm>

#include <QDir>
#include <QStringList>

namespace kxlib {

QSize MainWindowSize(const QSize& screen)
{
    const int W = screen.width();
    const int H = screen.height();
    // 90 %, truncated toward zero to whole pixels.
    int width = static_cast<int>(0.9 * W);
    int height = static_cast<int>(0.9 * H);
    // A 1920x1080 screen is wide and tall and gives 1123x895; 1280x800 is only wide and gives
    // 1130x720.
    const bool tall = H > 1010;
    const bool wide = W > 1221;
    if (wide && tall) {
        width = std::min(width, 1123);
        height = std::min(height, 895);
    } else if (wide) {
        width = std::min(width, 1130);
    } else if (tall) {
        height = std::min(height, 940);
    }
    return QSize(width, height);
}

QString LookupPageFolder(const QString& programDir, const QString& kxlibPath, PageKind kind)
{
    QDir dir(programDir);
    QString result;
    int tries = kind == PageKind::Help ? 5 : 3;
    while (tries > 0 && result.isEmpty()) {
        // A failed cd leaves dir where it was. With no extra path, a program in /app/bin and pages
        // in /app/defs, the first try fails, cdUp moves to /app and the second try succeeds.
        bool entered = kxlibPath.isEmpty() || dir.cd(kxlibPath);
        if (entered)
            entered =
                dir.cd(kind == PageKind::Help ? QStringLiteral("doc") : QStringLiteral("defs"));
        if (entered) {
            // Without the sub-folder the pages are looked for in "defs" itself.
            if (kind == PageKind::Description)
                dir.cd(QStringLiteral("controllers"));
            else if (kind == PageKind::Lighthead)
                dir.cd(QStringLiteral("lights"));
            if (dir.exists())
                result = dir.absolutePath();
        }
        if (result.isEmpty())
            dir.cdUp();
        --tries;
    }
    return result;
}

QString PagePath(const QString& folder, const QString& relativeName)
{
    return folder + QStringLiteral("/") + relativeName;
}

bool IsPlainDeviceName(const std::string& name)
{
    // Two dots are refused anywhere, so "A..B" fails as well. An empty name passes; callers that
    // need a text test for that themselves.
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos
           && name.find("..") == std::string::npos;
}

bool IsSafeRelativeName(const QString& name)
{
    if (name.isEmpty() || name.startsWith('/') || name.contains('\\')
        || name.contains(QStringLiteral("..")))
        return false;
    // Empty parts are kept so that "a//b" and "a/" each yield one and are refused.
    const QStringList parts = name.split('/', Qt::KeepEmptyParts);
    return std::none_of(parts.begin(), parts.end(),
                        [](const QString& part) { return part.isEmpty(); });
}

} // namespace kxlib

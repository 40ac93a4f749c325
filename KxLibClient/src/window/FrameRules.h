#ifndef KXCLIENT_FRAMERULES_H
#define KXCLIENT_FRAMERULES_H

// The main window's rules that need no window: its size on a given screen,
// and where the description, lighthead and help pages are looked for.

#include <string>

#include <QSize>
#include <QString>

namespace kxlib {

// Size of the main window on a screen of the given size: 90 % of each side,
// capped on large screens.
QSize MainWindowSize(const QSize& screen);

enum class PageKind
{
    Description, // <defs>/controllers, or <defs> itself
    Lighthead,   // <defs>/lights, or <defs> itself
    Help         // <doc>
};

// Walks up from the program's folder (3 levels for pages, 5 for the help
// file), at each level entering KXLIB_PATH (when set) and then "defs" (or
// "doc") and its sub-folder. Returns the absolute folder found, or "".
QString LookupPageFolder(const QString& programDir, const QString& kxlibPath, PageKind kind);

// The folder found + "/" + the page's relative name ("/" + name when none).
QString PagePath(const QString& folder, const QString& relativeName);

// A name that a device or a lighthead EEPROM supplies may become part of a
// page's path only when it cannot leave its folder: no "/", "\" or "..".
bool IsPlainDeviceName(const std::string& name);

// A relative page name may be opened only when it stays below the folder it
// is joined to: not absolute, no "\", no ".." and no empty part.
bool IsSafeRelativeName(const QString& name);

} // namespace kxlib

#endif

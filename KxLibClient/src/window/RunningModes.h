#ifndef KXCLIENT_RUNNINGMODES_H
#define KXCLIENT_RUNNINGMODES_H

#include <vector>

#include <QString>

namespace kxlib {

// One item of the running-mode box: the mode value it carries, its
// (translated) text and its help text.
struct RunningModeItem
{
    int mode;
    QString text;
    QString toolTip;
};

// The items of the running-mode box for a controller offering the modes of
// `available` (a set of _RunMode bits), in the order the box shows them.
std::vector<RunningModeItem> RunningModeItems(int available);

} // namespace kxlib

#endif

#ifndef KXTEST_TIMING_H
#define KXTEST_TIMING_H

#include <QElapsedTimer>

#include <functional>

namespace kxtest {

// The time `timer` has run, in seconds.
double Seconds(const QElapsedTimer& timer);

// Polls `condition` every 5 ms: true as soon as it holds, false when it still
// does not after `seconds`.
bool WaitUntil(const std::function<bool()>& condition, double seconds);

} // namespace kxtest

#endif

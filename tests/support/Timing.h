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

// The shortest of `tries` runs of `action`, in seconds. A loaded machine can
// hold any single run back for a while; an action that really waits is slow
// on every run. "Returns at once" checks compare this against their bound, for
// actions that behave the same on every run. `prepare`, when given, runs
// before each run and outside its time: it puts back what a run changed (a
// port left open, say), so that every run does the whole work it times.
double FastestRun(const std::function<void()>& action, int tries = 3,
                  const std::function<void()>& prepare = {});

} // namespace kxtest

#endif

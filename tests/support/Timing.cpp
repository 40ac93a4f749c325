/*
 * Times actions and polls conditions with QElapsedTimer, blocking the calling thread meanwhile.
 */
#include "support/Timing.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kxtest {

double Seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

bool WaitUntil(const std::function<bool()>& condition, double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // Checked only after the condition failed, so even a limit of 0 evaluates it once.
        if (Seconds(timer) > seconds)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

double FastestRun(const std::function<void()>& action, int tries,
                  const std::function<void()>& prepare)
{
    double fastest = 0.0;
    for (int run = 0; run < tries; ++run) {
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        action();
        // Run 0 seeds the minimum, because the initial 0.0 would win against any measured time.
        fastest = run == 0 ? Seconds(timer) : std::min(fastest, Seconds(timer));
    }
    return fastest;
}

} // namespace kxtest

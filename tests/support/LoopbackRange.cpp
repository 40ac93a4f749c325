/*
 * Folds the process id into the middle octets of a loopback address.
 */
#include "support/LoopbackRange.h"

#include <unistd.h>

namespace kxtest {

QString UniqueLoopbackAddress(int index)
{
    // Pid 12345 with index 1 gives 127.145.124.1.
    const int pid = static_cast<int>(getpid());
    return QStringLiteral("127.%1.%2.%3")
        .arg(100 + pid % 100)
        .arg((pid / 100) % 250 + 1)
        .arg(index);
}

} // namespace kxtest

#ifndef KXTEST_LOOPBACKRANGE_H
#define KXTEST_LOOPBACKRANGE_H

#include <QString>

namespace kxtest {

// A loopback address of this test process's own: test programs run side by
// side and their simulated devices serve fixed ports, so each process takes
// the /24 of 127.0.0.0/8 that its process id names.
QString UniqueLoopbackAddress(int index = 1);

} // namespace kxtest

#endif

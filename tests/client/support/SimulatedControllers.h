// Simulated controllers for the desktop program's tests: a text-family and a
// binary-family device on addresses of this test program's own loopback
// range, found by the library's range search, and the lighthead EEPROM pages
// a text-family device can hold.
#ifndef KXCLIENT_TEST_SIMULATEDCONTROLLERS_H
#define KXCLIENT_TEST_SIMULATEDCONTROLLERS_H

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include "binding/KxLibInterfaces.h"
#include "support/LightheadPages.h"
#include "support/SimulatorProcess.h"

namespace kxclienttest {

// Starts the library (a second start keeps the first) and gives each of its
// operations `timeout` seconds; a null handle when it did not start.
kxlib::IKxLibAPI StartLibrary(double timeout);

// The address as the library counts it: first octet most significant.
unsigned int Ipv4(const QString& dotted);
// "198.18.7.50" as a text-family device reports it: 8 upper-case hex digits.
QString Hex32(const QString& dotted);

// A text-family device answering discovery and TCP on `address`.
bool StartTextController(kxtest::CSimulatorProcess& sim, const QString& address,
                         const QString& model = "PELKX", int triggers = 2, int channels = 4,
                         int supplies = 1);

// A binary-family device answering discovery and TCP on `address`.
bool StartBinaryController(kxtest::CSimulatorProcess& sim, const QString& address,
                           const QString& model = "DRAV4", const QString& serial = "001A2B3C4D01");

using kxtest::LightheadPages;

// The controller the library lists with connection parameter 0 (address or
// port) `connection`; a null handle when there is none.
kxlib::IKxController Listed(kxlib::IKxLibAPI api, const QString& connection);

// Runs one transaction to its end: true when it started and succeeded.
bool Run(kxlib::IKxController c, Transaction transaction);

// Searches the range [first, last] of kxtest::UniqueLoopbackAddress and returns the
// controller found at `address`, connected and read (read-all); a null
// handle when it was not found or did not connect.
kxlib::IKxController FindAndRead(kxlib::IKxLibAPI api, int first, int last, const QString& address);

// The controller of the last search at `address`, connected and read.
kxlib::IKxController ConnectAndRead(kxlib::IKxLibAPI api, const QString& address);

} // namespace kxclienttest

#endif

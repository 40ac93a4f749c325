// Four simulated controllers side by side for the robustness tests: two text-family controllers and a binary-family one on TCP (each on
// a loopback address of its own), and a serial-family one on a
// pseudo-terminal. They are put on the worker as discovery leaves them,
// without a search.
#ifndef KXTEST_SIMULATEDCONTROLLERS_H
#define KXTEST_SIMULATEDCONTROLLERS_H

#include <gtest/gtest.h>

#include <QHostAddress>

#include "api/KxLibAPI.h"
#include "connection/SerialPort.h"
#include "families/binary/KxControllerDRAVx.h"
#include "families/serial/KxControllerKXxBase.h"
#include "model/KxControllerBase.h"
#include "support/ControllerFixture.h"
#include "support/SimulatorProcess.h"
#include "support/TestController.h"

namespace {

enum Device
{
    TEXT = 0,   // PELKX over TCP
    TEXT_2 = 1, // a second PELKX over TCP
    BINARY = 2, // DRAV2 over TCP
    SERIAL = 3, // KX6 on a pseudo-terminal
    DEVICE_COUNT = 4
};

const char* const kDeviceNames[] = {"text", "text-2", "binary", "serial"};

// Starts the four simulators and creates their controllers (not connected).
// Fails the test (fatally) when a simulator does not start.
inline void StartSimulatedControllers(kxlib::CKxLibAPI* api,
                                      kxtest::CSimulatorProcess (&sims)[DEVICE_COUNT],
                                      kxlib::CKxControllerBase* (&ctrl)[DEVICE_COUNT])
{
    using namespace kxlib;
    const QString textAddress = kxtest::UniqueLoopbackAddress(71);
    const QString text2Address = kxtest::UniqueLoopbackAddress(72);
    const QString binaryAddress = kxtest::UniqueLoopbackAddress(73);
    ASSERT_TRUE(sims[TEXT].Start(kxtest::kTextSimulator, {"--address", textAddress}));
    ASSERT_TRUE(sims[TEXT_2].Start(kxtest::kTextSimulator, {"--address", text2Address}));
    ASSERT_TRUE(
        sims[BINARY].Start(kxtest::kBinarySimulator, {"--address", binaryAddress, "--no-udp"}));
    ASSERT_TRUE(sims[SERIAL].Start(kxtest::kSerialSimulator, {"--model", "KX6"}));

    ctrl[TEXT] = kxtest::AddTcpTextController(api, textAddress);
    kxtest::ControllerSetup second;
    second.mac = "00A0B1C2D3E5"; // a unique address of its own
    ctrl[TEXT_2] = kxtest::AddTcpTextController(api, text2Address, second);
    const QString pty = sims[SERIAL].ReadyInfo().value("pty").toString();
    // The binary controller as discovery leaves it (the simulator's default
    // identity).
    ctrl[BINARY] = kxtest::AddTcpBinaryController(api, binaryAddress, kxtest::BinarySimRecord());
    kxtest::RunOnWorker(api, [&]() {
        // The serial controller as discovery leaves it on its port.
        const PortSettings settings = {
            BAUD_9600, DATA_BITS_8, PARITY_NONE, STOP_BITS_1, FLOW_NONE, 0, 0};
        auto* serial = new CKxControllerKX6(api, new CSerialPort(pty, settings));
        serial->Init();
        serial->SetConnectionParams(CT_SERIAL, {pty.toStdString()});
        serial->ComSetState(CKxControllerBase::CS_IDLE);
        api->Controllers().push_back(serial);
        ctrl[SERIAL] = serial;
    });
}

} // namespace

#endif

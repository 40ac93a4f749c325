#!/usr/bin/env python3
"""Runs the C host's main road against a simulated text-protocol controller.

usage: run_main_road.py <host program> <simulator directory>

Must run in a private network namespace (tests/tools/run_in_namespace.sh): the
simulated device serves the fixed discovery and controller ports on loopback.
The device is started with its TCP and UDP services on 127.0.0.1, the host
program searches 127.0.0.1..127.0.0.1 and drives the controller; afterwards
this script checks on the device what the host's writes and trigger did.
"""
import json
import os
import subprocess
import sys


def command(sim, obj):
    sim.stdin.write(json.dumps(obj) + "\n")
    sim.stdin.flush()
    line = sim.stdout.readline()
    if not line:
        raise RuntimeError("simulator closed its control channel")
    return json.loads(line)


def lighthead_pages(vendor, model):
    """16 EEPROM pages of 32 bytes, as hex texts: header, vendor, model,
    serial number and one LED circuit (2 joined channels, 0.2 A continuous,
    1.0 A pulse)."""
    pages = []
    for p in range(16):
        page = bytearray(32)
        if p == 0:
            page[0:4] = b"LDID"
            page[6] = 1
        elif p == 1:
            page[0:len(vendor)] = vendor.encode()
        elif p == 2:
            page[0:len(model)] = model.encode()
        elif p == 3:
            page[0:3] = b"SN7"
        elif p == 4:
            page[0] = 2
            page[1] = 1
            page[2] = 1
            page[4] = 200
            page[5] = 3
            page[6] = 0xE8
            page[23:27] = b"LEDA"
        pages.append(page.hex())
    return pages


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    host, sim_dir = sys.argv[1:]
    with open("/proc/net/dev") as f:
        interfaces = [l.split(":")[0].strip() for l in f.readlines()[2:]]
    if interfaces != ["lo"]:
        print("run_main_road: not in a private network namespace (interfaces: %s);"
              " run through tests/tools/run_in_namespace.sh" % interfaces, file=sys.stderr)
        return 1

    sim = subprocess.Popen([sys.executable, "-u", os.path.join(sim_dir, "text_controller.py"),
                            "--address", "127.0.0.1", "--udp", "--udp-bind", "127.0.0.1",
                            "--model", "PELKX", "--triggers", "2", "--channels", "4"],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        ready = json.loads(sim.stdout.readline() or "{}")
        if not ready.get("ready"):
            print("run_main_road: simulator not ready: %s" % ready, file=sys.stderr)
            return 1
        # Something in the device's log for the host's callback to receive,
        # and a lighthead with one LED circuit on two joined channels.
        command(sim, {"cmd": "log", "type": 1, "code": 3})
        command(sim, {"cmd": "set", "state": {"signature_id": "2301020304050607",
                                              "pages": lighthead_pages("Vendor A", "Head 1")}})

        result = subprocess.run([host, "127.0.0.1"], timeout=120, stdout=subprocess.PIPE,
                                text=True)
        sys.stdout.write(result.stdout)
        if result.returncode != 0:
            print("run_main_road: host program failed (%d)" % result.returncode, file=sys.stderr)
            return 1
        written = [l.split("=", 1)[1] for l in result.stdout.splitlines()
                   if l.startswith("channel0_ma=")]

        state = command(sim, {"cmd": "get"})["state"]
        errors = []
        sw = state.get("sw_triggers", [])
        if 1 not in sw:
            errors.append("software trigger 1 did not reach the device: %s" % sw)
        if not written or state["channels"][0]["ma"] != int(written[0]):
            errors.append("channel 0 holds %s mA, the host wrote %s"
                          % (state["channels"][0]["ma"], written))
        received = command(sim, {"cmd": "received"})["received"]
        if not any(l.startswith("PC#0#") for l in received):
            errors.append("no channel current line was written: %s" % received[-20:])
        for e in errors:
            print("run_main_road: " + e, file=sys.stderr)
        if errors:
            print(json.dumps(state, indent=1), file=sys.stderr)
            return 1
        print("main road passed")
        return 0
    finally:
        sim.stdin.close()
        try:
            sim.wait(timeout=10)
        except subprocess.TimeoutExpired:
            sim.kill()


if __name__ == "__main__":
    sys.exit(main())

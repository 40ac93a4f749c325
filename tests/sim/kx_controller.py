#!/usr/bin/env python3
"""Simulated serial-family controller (models KX1 and KX6) on a pseudo-terminal.

The device speaks carriage-return terminated ASCII lines with '#' between the
fields. "*" opens the programming mode (answer "P#1\\r"), "PC\\r" closes it
("P#0\\r"); inside it "GA\\r" dumps every value and value lines set them.
"T\\r" answers the model line, "B\\r" is a software trigger.

Usage: kx_controller.py [--model KX1|KX6]; the ready line names the
pseudo-terminal ("pty"). Control channel and commands: README.md.
"""
import argparse
import os
import select
import sys
import threading
import time

import simcore

log = simcore.make_log("kx_controller")

# Fault modes and their parameters. "vanish" falls silent after `after` more
# requests (in the middle of whatever exchange runs) until healed; "no_end"
# leaves the model line off the dump; "no_close" leaves "PC" unanswered;
# "garbage" puts junk lines before the dump; "flood" answers with an endless
# stream of junk until healed; "garble" replaces the character at offset `at`
# of every dump line that starts with `line` by `byte`, as line noise would.
FAULT_MODES = {"silent": (), "vanish": ("after",), "no_end": (), "no_close": (),
               "garbage": (), "flood": (), "garble": ("line", "at", "byte")}


class KxDevice:
    """The state a real controller holds, and the rules it applies."""

    def __init__(self, model="KX1"):
        self.model = model
        channels = 6 if model == "KX6" else 1
        self.values = {
            "D": 0, "N": 0, "F": 0, "S": 0, "U": 74, "R": 0, "M": 0, "E": 0,
        }
        self.channel_steps = [0] * channels
        self.readings = {"IVI": "490.0", "IVO": "300.0", "T": "31.5"}
        self.version = "2.05"
        self.programming = False
        self.triggers = 0
        self.triggers_in_bracket = 0  # software triggers received in programming mode
        self.received = []      # every complete line the device received
        self.stray = b""        # bytes dropped unread: a line cut short by "*"
        self.faults = simcore.Faults(FAULT_MODES)
        self.flood_start = None  # set by the transport: starts the junk stream

    def dump_lines(self):
        lines = []
        for i, step in enumerate(self.channel_steps):
            lines.append("C#%d#%d" % (i, step))
        for tag in ("D", "E", "F"):
            lines.append("%s#%d" % (tag, self.values[tag]))
        lines.append("IVI#%s" % self.readings["IVI"])
        lines.append("IVO#%s" % self.readings["IVO"])
        lines.append("IC#12")
        lines.append("ID#3")
        for tag in ("M", "N", "R", "S"):
            lines.append("%s#%d" % (tag, self.values[tag]))
        lines.append("T#%s" % self.readings["T"])
        lines.append("U#%d" % self.values["U"])
        lines.append("V# %s " % self.version)
        if self.faults.mode != "no_end":
            lines.append("Y#%s" % self.model)
        if self.faults.mode == "garble":
            lines = [self.garbled(l) for l in lines]
        return lines

    def garbled(self, line):
        prefix = str(self.faults.get("line", ""))
        at = int(self.faults.get("at", 0))
        byte = str(self.faults.get("byte", "?"))[:1] or "?"
        if not line.startswith(prefix) or not 0 <= at < len(line):
            return line
        return line[:at] + byte + line[at + 1:]

    def on_line(self, line):
        """Returns the answer text for one received line (without '*')."""
        self.received.append(line)
        if self.misbehaves():
            return ""
        if line == "PC":
            if self.faults.mode == "no_close":
                return ""
            self.programming = False
            return "P#0\r"
        if line == "T":
            return "Y#%s\r" % self.model
        if line == "B":
            self.triggers += 1
            if self.programming:
                self.triggers_in_bracket += 1
            return ""
        if not self.programming:
            return ""
        if line == "GA":
            out = ""
            if self.faults.mode == "garbage":
                out += "ZZ#garbage\rC#99#5\rD#notanumber\r"
            return out + "".join(l + "\r" for l in self.dump_lines())
        parts = line.split("#")
        if parts[0] == "C" and len(parts) == 3:
            idx = int(parts[1])
            if 0 <= idx < len(self.channel_steps):
                self.channel_steps[idx] = int(parts[2]) & 0xFF
        elif parts[0] in self.values and len(parts) == 2:
            self.values[parts[0]] = int(parts[1])
        return ""

    def misbehaves(self):
        """True when the request gets no answer: a silent device, one that
        vanishes after its next `vanish_after` requests (in the middle of
        whatever exchange runs), or one that floods the line instead."""
        f = self.faults
        if f.mode == "vanish":
            if not f.after_counts_down():
                return False
            f.set({"mode": "silent"})
        if f.mode == "flood" and self.flood_start:
            self.flood_start()
        return f.mode in ("silent", "flood")

    def on_star(self):
        self.received.append("*")
        if self.misbehaves():
            return ""
        self.programming = True
        return "P#1\r"


class PtyTransport:
    def __init__(self, device):
        self.device = device
        self.master, self.slave, self.path = simcore.open_pty()
        self.lock = threading.Lock()
        self.buffer = b""
        self.running = True
        self.flooding = False
        device.flood_start = self.start_flood
        threading.Thread(target=self.loop, daemon=True).start()

    def start_flood(self):
        if not self.flooding:
            self.flooding = True
            threading.Thread(target=self.flood, daemon=True).start()

    def flood(self):
        junk = b"".join(b"C#%d#" % i + b"9" * 40 + b"\r" for i in range(32)) + b"ZZ\x00\xff*\n"
        while self.running and self.device.faults.mode == "flood":
            try:
                os.write(self.master, junk)
            except OSError:
                pass
            time.sleep(0.001)
        self.flooding = False

    def send(self, text):
        if text:
            os.write(self.master, text.encode("latin-1"))

    def loop(self):
        while self.running:
            r, _, _ = select.select([self.master], [], [], 0.05)
            if not r:
                continue
            try:
                data = os.read(self.master, 4096)
            except OSError:
                time.sleep(0.01)
                continue
            with self.lock:
                for byte in data:
                    ch = chr(byte)
                    if ch == "*":
                        self.device.stray += self.buffer
                        self.buffer = b""
                        self.send(self.device.on_star())
                    elif ch == "\r":
                        line = self.buffer.decode("latin-1")
                        self.buffer = b""
                        if line:
                            self.send(self.device.on_line(line))
                    elif ch == "\n":
                        continue
                    else:
                        self.buffer += bytes([byte])


def add_commands(control, dev):
    def get(cmd):
        return {"state": {"model": dev.model, "values": dev.values,
                          "channel_steps": dev.channel_steps, "programming": dev.programming,
                          "triggers": dev.triggers,
                          "triggers_in_bracket": dev.triggers_in_bracket,
                          "readings": dev.readings,
                          "version": dev.version}}

    def set_state(cmd):
        for key, value in cmd.get("state", {}).items():
            if key in ("values", "readings"):
                getattr(dev, key).update(value)
            elif key == "channel_steps":
                dev.channel_steps = list(value)
            elif key == "version":
                dev.version = value
            else:
                raise simcore.CommandError("no state %r on this device" % key)

    def received(cmd):
        return {"received": list(dev.received), "stray": dev.stray.hex()}

    def clear_received(cmd):
        dev.received = []
        dev.stray = b""

    def fault(cmd):
        dev.faults.set(cmd)

    control.add("get", get)
    control.add("set", set_state)
    control.add("received", received)
    control.add("clear_received", clear_received)
    control.add("fault", fault)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--model", default="KX1", choices=["KX1", "KX6"])
    args = parser.parse_args()
    transport = PtyTransport(KxDevice(args.model))
    control = simcore.Control(log)
    add_commands(control, transport.device)
    control.ready({"family": "serial", "model": args.model, "pty": transport.path})
    control.serve(transport.lock)
    transport.running = False


if __name__ == "__main__":
    main()

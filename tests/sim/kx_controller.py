#!/usr/bin/env python3
"""Simulated serial-family controller (models KX1 and KX6) on a pseudo-terminal.

The device speaks carriage-return terminated ASCII lines with '#' between the
fields. "*" opens the programming mode (answer "P#1\\r"), "PC\\r" closes it
("P#0\\r"); inside it "GA\\r" dumps every value and value lines set them.
"T\\r" answers the model line, "B\\r" is a software trigger.

Control channel: one JSON line on stdout when ready, then one JSON answer per
JSON command read from stdin (see handle_command).
"""
import json
import os
import select
import sys
import threading
import time
import tty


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
        self.received = []      # every complete line the device received
        self.fault = "normal"   # normal | silent | no_end | no_close | vanish | flood
        self.vanish_after = 0   # lines answered before a "vanish" device goes silent
        self.flood_start = None  # set by the transport: starts the junk stream
        self.garbage_before_dump = False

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
        if self.fault != "no_end":
            lines.append("Y#%s" % self.model)
        return lines

    def on_line(self, line):
        """Returns the answer text for one received line (without '*')."""
        self.received.append(line)
        if self.misbehaves():
            return ""
        if line == "PC":
            if self.fault == "no_close":
                return ""
            self.programming = False
            return "P#0\r"
        if line == "T":
            return "Y#%s\r" % self.model
        if line == "B":
            self.triggers += 1
            return ""
        if not self.programming:
            return ""
        if line == "GA":
            out = ""
            if self.garbage_before_dump:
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
        if self.fault == "vanish":
            if self.vanish_after > 0:
                self.vanish_after -= 1
                return False
            self.fault = "silent"
        if self.fault == "flood" and self.flood_start:
            self.flood_start()
        return self.fault in ("silent", "flood")

    def on_star(self):
        self.received.append("*")
        if self.misbehaves():
            return ""
        self.programming = True
        return "P#1\r"


class PtyTransport:
    def __init__(self, device):
        self.device = device
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)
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
        while self.running and self.device.fault == "flood":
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
                        self.send(self.device.on_star())
                        self.buffer = b""
                    elif ch == "\r":
                        line = self.buffer.decode("latin-1")
                        self.buffer = b""
                        if line:
                            self.send(self.device.on_line(line))
                    elif ch == "\n":
                        continue
                    else:
                        self.buffer += bytes([byte])


def handle_command(transport, cmd):
    dev = transport.device
    name = cmd.get("cmd")
    with transport.lock:
        if name == "state":
            return {"ok": True, "values": dev.values, "channel_steps": dev.channel_steps,
                    "programming": dev.programming, "triggers": dev.triggers,
                    "readings": dev.readings, "version": dev.version}
        if name == "set":
            dev.values.update(cmd.get("values", {}))
            if "channel_steps" in cmd:
                dev.channel_steps = list(cmd["channel_steps"])
            dev.readings.update(cmd.get("readings", {}))
            if "version" in cmd:
                dev.version = cmd["version"]
            if "garbage_before_dump" in cmd:
                dev.garbage_before_dump = bool(cmd["garbage_before_dump"])
            return {"ok": True}
        if name == "received":
            return {"ok": True, "lines": dev.received}
        if name == "clear_received":
            dev.received = []
            return {"ok": True}
        if name == "fault":
            dev.fault = cmd.get("mode", "normal")
            dev.vanish_after = int(cmd.get("after", 0))
            return {"ok": True}
    return {"ok": False, "error": "unknown command"}


def main():
    model = sys.argv[1] if len(sys.argv) > 1 else "KX1"
    transport = PtyTransport(KxDevice(model))
    print(json.dumps({"ready": True, "pty": transport.path, "model": model}), flush=True)
    for raw in sys.stdin:
        raw = raw.strip()
        if not raw:
            continue
        try:
            answer = handle_command(transport, json.loads(raw))
        except Exception as exc:  # a broken command must not kill the device
            answer = {"ok": False, "error": str(exc)}
        print(json.dumps(answer), flush=True)
    transport.running = False


if __name__ == "__main__":
    main()

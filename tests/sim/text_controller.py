#!/usr/bin/env python3
"""Simulated text-protocol strobe controller (models PELKX, PELK4, DRAVX).

Wire format: ASCII lines ending in a carriage return, fields separated by '#'.
Requests are served on TCP (port 30313 by default) at the address given with
--address, on a pseudo-terminal (--pty) standing in for the serial line, and
on UDP port 30311 (--udp) for the discovery request "Tolvane#D" and the
network address change "Tolvane#I#...".

Command line, control channel and commands: README.md beside this file.
"""
import argparse
import os
import select
import socket
import sys
import threading
import time

import simcore

log = simcore.make_log("text_controller")


def crc8(data):
    """The 1-Wire CRC-8 of the lighthead EEPROM pages (reflected 0x31, start
    0); a page whose last byte is the CRC of the others gives 0."""
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8C if crc & 1 else crc >> 1
    return crc


def dotted_to_hex(text):
    """"198.18.7.50" as the device reports it: 8 upper-case hex digits."""
    parts = text.split(".")
    if len(parts) != 4 or not all(p.isdigit() and int(p) <= 255 for p in parts):
        return None
    return "".join("%02X" % int(p) for p in parts)


class TextDevice:
    """Parameters, status, lighthead EEPROM and identity of one controller,
    and the rules by which it answers a request line."""

    def __init__(self, model, triggers, channels, supplies):
        self.model = model
        self.identity = {
            "vendor": "Tolvane", "hw": "1.0", "fw": "1.3", "mac": "00A0B1C2D3E4",
            "ip": "7F000001", "mask": "FF000000", "dhcp": False, "name": "Sim line 1",
            "id_check": "", "type": model, "cont_ma": 570, "pulse_ma": 8000,
            "min_v": 24, "max_v": 200,
        }
        self.edge = 0
        self.mode = 0
        self.triggers = [{"delay": 2, "on": 1, "off": 200, "enable": 1, "flags": 3,
                          "events": 0} for _ in range(triggers)]
        self.channels = [{"ma": 0, "trg": i, "measure_ma": 0.0, "volts": 0.0}
                         for i in range(channels)]
        self.supplies = [{"volts": 24, "autosense": 0, "optimal": 0.0, "measure": 0.0}
                         for _ in range(supplies)]
        self.status = {"fault": 0, "temperature": 31.5, "input_voltage": 24.0,
                       "max_power": 120.0}
        self.analog_id = None          # int: "LA" line in lighthead answers
        self.signature_id = None       # 16 hex digits, or None for no lighthead
        self.pages = []                # hex texts of the EEPROM pages
        self.in_bracket = False
        self.received = []             # every line the device received
        self.sw_triggers = []          # indices of "XT" requests
        self.saves = 0                 # "SP" requests
        self.raw_pages = {}            # pages written with "UL#"
        self.pending_logs = []         # "XL" lines sent with the next answer
        self.address_changes = []      # accepted "Tolvane#I" requests
        self.refused_pages = set()     # EEPROM pages whose writes fail
        # Replacements for the identity answers, to play a broken device:
        # udp_answers: datagrams (texts) sent in place of the discovery
        # answer; rv_lines: lines sent in place of the answer to "RV".
        self.udp_answers = None
        self.rv_lines = None

    # --- answers -------------------------------------------------------
    def param_lines(self):
        out = ["PE#%d" % self.edge]
        for i, t in enumerate(self.triggers):
            out.append("PT#%d#%d#%d#%d" % (i, t["delay"], t["on"], t["off"]))
            out.append("PN#%d#%d" % (i, t["enable"]))
        for i, s in enumerate(self.supplies):
            out.append("PO#%d#%d#%d" % (i, s["volts"], s["autosense"]))
        for i, c in enumerate(self.channels):
            out.append("PC#%d#%d" % (i, c["ma"]))
            out.append("PI#%d#%d" % (i, c["trg"]))
        out.append("PM#0#%d" % self.mode)
        return out

    def status_lines(self):
        st = self.status
        out = ["TE#%d" % st["fault"], "TH#%s" % st["temperature"],
               "TI#%s" % st["input_voltage"], "TL#%s" % st["max_power"]]
        for i, c in enumerate(self.channels):
            out.append("TC#%d#%s" % (i, c["measure_ma"]))
            out.append("TV#%d#%s" % (i, c["volts"]))
        for i, s in enumerate(self.supplies):
            out.append("TO#%d#%s#%s" % (i, s["optimal"], s["measure"]))
        for i, t in enumerate(self.triggers):
            out.append("TR#%d#%d" % (i, t["events"]))
        return out

    def lighthead_id_lines(self):
        out = []
        if self.analog_id is not None:
            out.append("LA#%d" % self.analog_id)
        out.append("LS#%s" % (self.signature_id or "0000000000000000"))
        return out

    def lighthead_lines(self):
        out = self.lighthead_id_lines()
        if self.signature_id:
            for i, page in enumerate(self.pages):
                out.append("LM#%d#%s" % (i, page))
        return out

    def active_lines(self):
        return ["NN#%d#%d" % (i, t["flags"]) for i, t in enumerate(self.triggers)]

    def version_lines(self):
        ident = self.identity
        return ["VV#Tolvane#%s#%s#%s" % (self.model, ident["hw"], ident["fw"]),
                "VI#%s#%s#%s#%s" % (ident["mac"], "D" if ident["dhcp"] else "F",
                                    ident["ip"], ident["mask"]),
                "VN#%s" % ident["name"],
                "VA#%s" % ident["id_check"],
                "VT#%s#%d#%d#%d" % (ident["type"], len(self.channels), len(self.supplies),
                                    len(self.triggers)),
                "VL#%s#%s#%s#%s" % (ident["cont_ma"], ident["pulse_ma"], ident["min_v"],
                                    ident["max_v"]),
                "V!"]

    def discovery_answer(self):
        return "\r".join(self.version_lines()[:-1]) + "\r"

    def take_logs(self):
        logs, self.pending_logs = self.pending_logs, []
        return logs

    @staticmethod
    def ints(fields, count):
        """count integer fields after the tag, or None when one is missing or bad."""
        if len(fields) < count + 1:
            return None
        try:
            return [int(f) for f in fields[1:count + 1]]
        except ValueError:
            return None

    def on_line(self, line):
        """Returns (kind, answer lines). kind 'read' marks an answer to a
        read request, which the fault settings may cut or delay."""
        self.received.append(line)
        if line == "+":
            self.in_bracket = True
            return "ack", ["+"]
        if line == "-":
            self.in_bracket = False
            return "ack", ["-"]
        if line == "*":
            return "ack", ["H#1" if self.model == "DRAVX" else "*#1"]
        if line == "RV":
            if self.rv_lines is not None:
                return "read", list(self.rv_lines)
            return "read", self.version_lines()
        if line.startswith("XT#"):
            v = self.ints(line.split("#"), 1)
            if v is not None:
                self.sw_triggers.append(v[0])
            return "none", []
        if line.startswith("&Tolvane#I#"):
            request = line[1:]
            if self.apply_address_change(request):
                return "ack", ["&#1", request, "Tolvane!"]
            return "none", []
        if line == "RA":
            return "read", self.take_logs() + self.param_lines() + self.status_lines() + \
                self.lighthead_id_lines() + ["A!"]
        if line == "RP":
            return "read", self.take_logs() + self.param_lines() + ["P!"]
        if line == "RT":
            return "read", self.take_logs() + self.status_lines() + ["T!"]
        if line == "RL":
            return "read", self.take_logs() + self.lighthead_lines() + ["L!"]
        if line == "RN":
            return "read", self.take_logs() + self.active_lines() + ["N!"]
        if line == "SP":
            self.saves += 1
            return "read", self.take_logs() + ["S!"]
        if line == "U!":
            return "read", ["U!"]
        fields = line.split("#")
        tag = fields[0]
        if tag == "UL" and len(fields) >= 3:
            self.raw_pages[fields[1]] = fields[2]
            return self.write_page(fields[1], fields[2])
        self.apply_param(tag, fields)
        if tag == "N" and self.triggers:
            v = self.ints(fields, 2)
            if v is not None and v[0] == len(self.triggers) - 1:
                return "read", self.take_logs() + ["N!"]
        return "none", []

    def write_page(self, index_text, data):
        """A lighthead EEPROM page write "UL#<page>#<64 hex digits>": the
        device answers "UL#0" when it stored the page (the page exists, its
        CRC-8 closes it), "UL#1" otherwise, then "U!". Device log records
        waiting to be sent go before the answer. A line that is no page
        write at all stays unanswered."""
        try:
            index = int(index_text)
            page = bytes.fromhex(data)
        except ValueError:
            return "none", []
        if len(page) != 32 or len(data) != 64:
            return "none", []
        stored = (self.signature_id is not None and 0 <= index < len(self.pages)
                  and index not in self.refused_pages and crc8(page) == 0)
        if stored:
            self.pages[index] = data.upper()
        return "ack", self.take_logs() + ["UL#0" if stored else "UL#1", "U!"]

    def apply_param(self, tag, fields):
        def item(seq, index):
            return seq[index] if 0 <= index < len(seq) else None
        if tag == "PE":
            v = self.ints(fields, 1)
            if v:
                self.edge = v[0]
        elif tag == "PT":
            v = self.ints(fields, 4)
            t = v and item(self.triggers, v[0])
            if t:
                t["delay"], t["on"], t["off"] = v[1], v[2], v[3]
        elif tag == "PN":
            v = self.ints(fields, 2)
            t = v and item(self.triggers, v[0])
            if t:
                t["enable"] = v[1]
        elif tag == "PO":
            v = self.ints(fields, 3)
            s = v and item(self.supplies, v[0])
            if s:
                s["volts"], s["autosense"] = v[1], v[2]
        elif tag == "PC":
            v = self.ints(fields, 2)
            c = v and item(self.channels, v[0])
            if c:
                c["ma"] = v[1]
        elif tag == "PI":
            v = self.ints(fields, 2)
            c = v and item(self.channels, v[0])
            if c:
                c["trg"] = v[1]
        elif tag == "PM":
            v = self.ints(fields, 2)
            if v:
                self.mode = v[1]
        elif tag == "N":
            v = self.ints(fields, 2)
            t = v and item(self.triggers, v[0])
            if t:
                t["flags"] = (t["flags"] & ~2) | (2 if v[1] else 0)

    def apply_address_change(self, request):
        """"Tolvane#I#<mac>#<D|F>#<ip>#<mask>#<name>": a request for this
        device is recorded and taken: discovery reports the new settings."""
        fields = request.split("#")
        if len(fields) != 7 or fields[2] != self.identity["mac"]:
            return False
        self.address_changes.append(request)
        ip, mask = dotted_to_hex(fields[4]), dotted_to_hex(fields[5])
        if ip and mask:
            self.identity.update({"ip": ip, "mask": mask, "dhcp": fields[3] == "D",
                                  "name": fields[6]})
        return True

    def snapshot(self):
        return {
            "model": self.model, "identity": self.identity, "edge": self.edge,
            "mode": self.mode, "triggers": self.triggers, "channels": self.channels,
            "supplies": self.supplies, "status": self.status, "analog_id": self.analog_id,
            "signature_id": self.signature_id, "pages": self.pages,
            "in_bracket": self.in_bracket, "sw_triggers": self.sw_triggers,
            "saves": self.saves, "raw_pages": self.raw_pages,
            "address_changes": self.address_changes,
        }

    def update(self, state):
        for key, value in state.items():
            if key in ("identity", "status"):
                getattr(self, key).update(value)
            elif key in ("triggers", "channels", "supplies"):
                seq = getattr(self, key)
                for index, changes in value.items() if isinstance(value, dict) else enumerate(value):
                    seq[int(index)].update(changes)
            elif key in ("edge", "mode", "analog_id", "signature_id", "pages"):
                setattr(self, key, value)
            else:
                raise KeyError(key)


# Fault modes and their parameters. "silent" answers nothing (UDP neither);
# "late" answers after `delay` seconds; "garbage" puts junk lines before every
# answer to a read request. "cut", "drop" and "endless" act once, on the next
# answer to a read request (half of it; the link closed instead; an endless
# line instead), then the device behaves again. "vanish" closes the link on
# the request line after the next `after` lines, whatever the request (so in
# the middle of a write too), then behaves again. "no_close" leaves "-"
# unanswered. "flood" answers the next request line with an endless stream of
# junk lines until healed. "refuse_page" answers "UL#1" to every write of the
# lighthead EEPROM pages listed in `pages` and stores none of them.
# "ignore_lines" takes request lines whose tag (the text before the first
# '#') is listed in `tags` without acting on them or answering: a device that
# hangs half way through a bracket, as with `{"tags": ["N"]}` for the
# trigger-active write; with `delay` it answers the other requests that late. "garble" plays line noise: in every answer to a read
# request, each line that starts with the text `line` gets its character at
# offset `at` replaced by `byte` (a one-character text) until healed; shorter
# lines pass unchanged.
FAULT_MODES = {"silent": (), "late": ("delay",), "cut": (), "drop": (), "garbage": (),
               "endless": (), "no_close": (), "vanish": ("after",), "flood": (),
               "refuse_page": ("pages",), "ignore_lines": ("tags", "delay"),
               "garble": ("line", "at", "byte")}
ONCE = ("cut", "drop", "endless")

GARBAGE = ["PC#99#100", "PC#-1#5", "PC#abc#def", "PT#0", "TO#0#1", "ZZ#1#2",
           "LM#200#" + "00" * 32, "LS#zz", "NN#77#2", "XL#1", "#", "", "\x01\x02\x7f",
           "PO#0#" + "9" * 40 + "#1", "A" * 900]


def garbled(line, params):
    """An answer line as the "garble" fault delivers it."""
    start = str(params.get("line", ""))
    at = int(params.get("at", 0))
    byte = str(params.get("byte", "?"))[:1] or "?"
    if not line.startswith(start) or not 0 <= at < len(line):
        return line
    return line[:at] + byte + line[at + 1:]


class Stream:
    """One byte stream the device serves, a TCP link or the pty: how to write
    to it and close it, and the bytes read from it that no request took yet."""

    def __init__(self, via, write, close):
        self.via = via
        self.write = write
        self.close = close
        self.buffer = b""

    def take_line(self):
        """The next complete line, without its end (CR or LF), or None while
        none is complete. Bytes piling up past 64 KiB without an end are
        dropped."""
        buf = self.buffer
        cut = min([i for i in (buf.find(b"\r"), buf.find(b"\n")) if i >= 0], default=-1)
        if cut < 0:
            if len(buf) > 65536:
                self.buffer = b""
            return None
        self.buffer = buf[cut + 1:]
        return buf[:cut]


class Simulator:
    def __init__(self, args):
        self.args = args
        self.log = log
        self.lock = threading.RLock()
        self.device = TextDevice(args.model, args.triggers, args.channels, args.supplies)
        self.faults = simcore.Faults(FAULT_MODES)
        self.flooding = False
        self.srv = None
        self.tcp_port = None
        self.tcp_clients = []
        self.udp_reply_from_other_port = False
        self.udp_received = []
        self.stop = False
        self.pty_master = None
        self.pty_slave = None
        self.pty_path = None
        self.pty_stream = None

    # --- transports ------------------------------------------------------
    def serve_stream(self, read_fn, stream):
        """Reads the stream until it ends or the device closes it, and
        answers the requests it carries."""
        while not self.stop:
            data = read_fn()
            if data is None:
                return
            stream.buffer += data
            while True:
                result = self.take_request(stream)
                if result == "closed":
                    return
                if result == "wait":
                    break

    def take_request(self, stream):
        """Takes one request from the stream and answers it. "wait" when no
        complete request is there yet, "closed" when the device closed the
        stream, else None."""
        raw = stream.take_line()
        if raw is None:
            return "wait"
        if not raw:
            return None
        return self.handle_line(raw.decode("latin-1"), stream)

    def handle_line(self, line, stream):
        with self.lock:
            if self.faults.mode == "ignore_lines" and \
                    line.split("#")[0] in self.faults.get("tags", []):
                self.device.received.append(line)
                return None
            refused = self.faults.get("pages", []) if self.faults.mode == "refuse_page" else []
            self.device.refused_pages = set(int(p) for p in refused)
            kind, answer = self.device.on_line(line)
            mode, delay = self.faults.mode, float(self.faults.get("delay", 0.0))
            params = dict(self.faults.params)
            if kind == "read" and mode in ONCE:
                self.faults.clear()
            if mode == "vanish":
                if self.faults.after_counts_down():
                    self.faults.clear()
                else:
                    mode = "none"
            start_flood = mode == "flood" and not self.flooding
            if start_flood:
                self.flooding = True
        if mode == "vanish":
            stream.close()
            return "closed"
        if mode == "flood":
            if start_flood:
                threading.Thread(target=self.flood, args=(stream.write,), daemon=True).start()
            return None
        if mode == "silent" or not answer:
            return None
        if mode in ("late", "ignore_lines") and delay > 0:
            time.sleep(delay)
        if kind == "read" and mode == "garbage":
            answer = GARBAGE + answer
        if kind == "read" and mode == "garble":
            answer = [garbled(a, params) for a in answer]
        data = "".join(a + "\r" for a in answer).encode("latin-1")
        if kind == "read" and mode == "cut":
            data = data[:len(data) // 2]
        elif kind == "read" and mode == "drop":
            stream.close()
            return "closed"
        elif kind == "read" and mode == "endless":
            data = b"X" * 4096
        elif kind == "ack" and mode == "no_close" and line == "-":
            return None
        stream.write(data)
        return None

    def flood(self, write_fn):
        junk = b"".join(b"ZF#%d#" % i + b"7" * 50 + b"\r" for i in range(64)) + b"\x00\x01#\n"
        try:
            while not self.stop and self.faults.mode == "flood":
                if write_fn(junk) is False:
                    break
                time.sleep(0.001)
        finally:
            with self.lock:
                self.flooding = False

    def start_tcp(self):
        # A listener started again (after a restart) takes the port it had.
        self.srv = simcore.tcp_listener(self.args.address, self.tcp_port or self.args.tcp_port)
        self.tcp_port = self.srv.getsockname()[1]
        threading.Thread(target=self.accept_loop, args=(self.srv,), daemon=True).start()

    def accept_loop(self, srv):
        while not self.stop:
            try:
                conn, _ = srv.accept()
            except OSError:
                return
            with self.lock:
                self.tcp_clients.append(conn)
            threading.Thread(target=self.tcp_client, args=(conn,), daemon=True).start()

    def tcp_client(self, conn):
        def read_fn():
            try:
                data = conn.recv(4096)
            except OSError:
                return None
            return data if data else None

        def write_fn(data):
            try:
                conn.sendall(data)
            except OSError:
                return False
            return True

        def close_fn():
            self.close_tcp(conn)

        self.serve_stream(read_fn, Stream("tcp", write_fn, close_fn))
        self.close_tcp(conn)

    def close_tcp(self, conn):
        with self.lock:
            if conn in self.tcp_clients:
                self.tcp_clients.remove(conn)
        try:
            conn.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        conn.close()

    def start_pty(self):
        self.pty_master, self.pty_slave, self.pty_path = simcore.open_pty()
        threading.Thread(target=self.pty_loop, daemon=True).start()

    def pty_loop(self):
        def read_fn():
            r, _, _ = select.select([self.pty_master], [], [], 0.2)
            if not r:
                return b""
            try:
                return os.read(self.pty_master, 4096)
            except OSError:
                time.sleep(0.05)  # nobody holds the line open right now
                return b""

        def write_fn(data):
            try:
                os.write(self.pty_master, data)
            except OSError:
                return False
            return True

        self.pty_stream = Stream("pty", write_fn, lambda: None)
        self.serve_stream(read_fn, self.pty_stream)

    def start_udp(self):
        """Serves the discovery port; returns what the ready line reports of it."""
        sock = self.serve_datagrams(self.args.udp_port, self.discovery_datagram)
        self.udp_port = sock.getsockname()[1]
        return {"udp_port": self.udp_port}

    def serve_datagrams(self, port, answer):
        """Binds a UDP port (and a second socket on a free port, to answer
        from another port when a fault asks for it) and answers every
        datagram from a thread: answer(data) runs under the lock and gives
        (reply datagrams, whether they go from the other port, the fault mode
        that struck, action to take after the reply or None). Returns the
        port's socket."""
        bind = simcore.udp_address(self.args)
        sock = simcore.udp_socket(bind, port)
        other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        other.bind((bind, 0))

        def loop():
            while not self.stop:
                try:
                    data, peer = sock.recvfrom(65536)
                except OSError:
                    return
                with self.lock:
                    replies, from_other, mode, after = answer(data)
                if not replies and not after:
                    continue
                self.before_reply(mode)
                via = other if from_other else sock
                for datagram in replies:
                    try:
                        via.sendto(datagram, peer)
                    except OSError as err:
                        self.log("udp reply failed:", err)
                if after:
                    with self.lock:
                        after()

        threading.Thread(target=loop, daemon=True).start()
        return sock

    def before_reply(self, mode):
        """Called before a datagram reply goes, with the fault mode that
        struck the request."""

    def discovery_datagram(self, data):
        text = data.decode("latin-1")
        self.udp_received.append(text)
        return self.discovery_answer(text)

    def discovery_answer(self, text):
        """The answer to a datagram on the discovery port, as serve_datagrams
        takes it: the discovery answer, or the address change's."""
        reply = None
        if text == "Tolvane#D":
            reply = self.device.discovery_answer()
            if self.device.udp_answers is not None:
                reply = list(self.device.udp_answers)
        elif text.startswith("Tolvane#I#"):
            if self.device.apply_address_change(text):
                reply = "Tolvane#I!"
        if reply is None or self.faults.mode == "silent":
            return [], False, "none", None
        replies = [d.encode("latin-1", "replace") for d in (reply if isinstance(reply, list) else [reply])]
        return replies, self.udp_reply_from_other_port, "none", None

    # --- control channel -------------------------------------------------
    def add_commands(self, control):
        dev = self.device

        def get(cmd):
            return {"state": dev.snapshot()}

        def set_state(cmd):
            try:
                dev.update(cmd.get("state", {}))
            except KeyError as err:
                raise simcore.CommandError("no state %s on this device" % err)

        def received(cmd):
            # Bytes that came on the pty but have not ended a line yet.
            pending = self.pty_stream.buffer.hex() if self.pty_stream else ""
            return {"received": list(dev.received), "udp": list(self.udp_received),
                    "pty_pending": pending}

        def clear_received(cmd):
            dev.received = []
            self.udp_received = []

        def fault(cmd):
            self.faults.set(cmd)

        def drop(cmd):
            for conn in list(self.tcp_clients):
                self.close_tcp(conn)

        def connections(cmd):
            return {"tcp": len(self.tcp_clients)}

        def device_log(cmd):
            dev.pending_logs.append("XL#%d#%d#%d#%d" % (cmd.get("type", 0), cmd["code"],
                                                        cmd.get("value1", 0), cmd.get("value2", 0)))

        def identity_answers(cmd):
            # {"udp": [datagram, ...] | null, "rv": [line, ...] | null}
            dev.udp_answers = cmd.get("udp")
            dev.rv_lines = cmd.get("rv")

        def udp_reply_port(cmd):
            self.udp_reply_from_other_port = bool(cmd.get("other", False))

        for name, handler in (("get", get), ("set", set_state), ("received", received),
                              ("clear_received", clear_received), ("fault", fault),
                              ("drop", drop), ("connections", connections), ("log", device_log),
                              ("identity_answers", identity_answers),
                              ("udp_reply_port", udp_reply_port)):
            control.add(name, handler)


def arg_parser(udp):
    """The command line: the link options (UDP served by default or not) and
    the device's model and sizes."""
    parser = argparse.ArgumentParser()
    simcore.add_link_args(parser, tcp=True, udp=udp, pty=False)
    parser.add_argument("--model", default="PELKX", choices=["PELKX", "PELK4", "DRAVX"])
    parser.add_argument("--triggers", type=int, default=2)
    parser.add_argument("--channels", type=int, default=4)
    parser.add_argument("--supplies", type=int, default=1)
    return parser


def run(sim):
    """Starts the transports the command line asks for, reports ready and
    answers the control channel until standard input closes."""
    args = sim.args
    ready = {"family": "text", "model": args.model}
    try:
        if not args.no_tcp:
            sim.start_tcp()
            ready.update({"address": args.address, "tcp_port": sim.tcp_port})
        if args.pty:
            sim.start_pty()
            ready["pty"] = sim.pty_path
        if args.udp:
            ready.update(sim.start_udp())
    except OSError as err:
        simcore.Control.not_ready(err)
        return 1
    control = simcore.Control(sim.log)
    sim.add_commands(control)
    control.ready(ready)
    control.serve(sim.lock)
    sim.stop = True
    return 0


def main():
    return run(Simulator(arg_parser(udp=False).parse_args()))


if __name__ == "__main__":
    sys.exit(main())

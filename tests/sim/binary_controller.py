#!/usr/bin/env python3
"""Simulated binary-family controller (models DRAV1, DRAV2, DRAV4, ZAFT-QEM).

Every message travels in a frame: 0x01, the byte-stuffed message (command
code, fields, data, CRC-16/XMODEM low byte first; 0x01, 0x04 and 0x10 are
preceded by 0x10), 0x04. The device holds a 612-byte memory image and answers
memory read (0x40), write (0x41), save (0x42) and trigger (0x44) requests on a
TCP port (30313 by default) of a chosen loopback address and on a
pseudo-terminal, the discovery request (0x20) on UDP port 30311 and on the
pseudo-terminal, and the network settings request (0x27) on both. Its
firmware update frames, erase (0x21, the update mode as u32), program (0x22,
a block of records), verify (0x23, the update mode) and reset (0x24, no
reply), are answered with 0xA1, 0xA2 and 0xA3 followed by a u32 (verify: 1
when blocks were written since an erase of the same mode, else 0).

Usage: binary_controller.py [--address 127.0.0.1] [--tcp-port 30313]
       [--udp-port 30311] [--udp-bind ADDRESS] [--no-udp] [--no-tcp] [--no-pty]
       [--model DRAV2] [--serial 001A2B3C4D5E]
Control channel and commands: README.md beside this file.
"""
import argparse
import os
import select
import socket
import struct
import sys
import time

import simcore

SOH, EOT, DLE = 0x01, 0x04, 0x10
IMAGE_SIZE = 612
MAX_MESSAGE = 1024
MAX_FRAME = 1024    # a frame on the wire, escapes, start and end bytes included

# Fault modes and their parameters. "silent" answers nothing; "late" answers
# after `delay` seconds; "split" sends every answer frame in two parts 0.15 s
# apart; "bad_crc" spoils every answer's checksum; "wrong_length" adds `delta`
# to the length field of memory read answers; "ignore_reads" leaves reads of
# the `addresses` unanswered; "ignore_writes" takes writes to the `addresses`
# without storing or answering them; "ack" acknowledges writes and saves with
# `value`; "network_reply" answers the network settings request with the
# message `reply` (hex). "vanish" closes the TCP link on the request after the
# next `after`, once; "drop" closes it instead of answering the next memory
# read, once. "flood" answers every request with an endless stream of junk
# bytes until healed.
# The update steps (erase, program, verify) fail with "update_silent" (no
# reply), "update_wrong_status" (erase and program answered with another
# code, verify with the value 0) or "update_other_port" (the reply comes from
# another UDP port); `step` names the step, `after` lets that many requests of
# it pass first, `times` limits how many fail (default: all after).
FAULT_MODES = {"silent": (), "late": ("delay",), "split": (), "bad_crc": (),
               "wrong_length": ("delta",), "ignore_reads": ("addresses",),
               "ignore_writes": ("addresses",), "ack": ("value",),
               "network_reply": ("reply",), "vanish": ("after",), "drop": (), "flood": (),
               "update_silent": ("step", "after", "times"),
               "update_wrong_status": ("step", "after", "times"),
               "update_other_port": ("step", "after", "times")}
UPDATE_STEPS = ("erase", "program", "verify")


def crc16(data):
    crc = 0
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else (crc << 1)
            crc &= 0xFFFF
    return crc


def frame(message, bad_crc=False):
    crc = crc16(message)
    if bad_crc:
        crc ^= 0x5A5A
    body = bytes(message) + struct.pack("<H", crc)
    out = bytearray([SOH])
    for b in body:
        if b in (SOH, EOT, DLE):
            out.append(DLE)
        out.append(b)
    out.append(EOT)
    return bytes(out)


class FrameDecoder:
    """Collects frames from one byte stream; yields messages without CRC.
    The bytes that came outside any frame (no request of this protocol) are
    kept in `stray`."""

    def __init__(self):
        self.buf = bytearray()
        self.escape = False
        self.inside = False
        self.stray = bytearray()

    def feed(self, data):
        out = []
        for b in data:
            if not self.inside and (b != SOH or self.escape):
                self.stray.append(b)
            if self.escape:
                self.escape = False
                if self.inside:
                    self.buf.append(b)
                continue
            if b == DLE:
                self.escape = True
            elif b == SOH:
                self.buf = bytearray()
                self.inside = True
            elif b == EOT:
                if self.inside and len(self.buf) >= 3:
                    msg, crc = bytes(self.buf[:-2]), self.buf[-2] | (self.buf[-1] << 8)
                    if crc16(msg) == crc:
                        out.append(msg)
                    else:
                        log("dropped frame with bad CRC")
                self.buf = bytearray()
                self.inside = False
            elif self.inside:
                self.buf.append(b)
                if len(self.buf) > MAX_MESSAGE:
                    self.buf = bytearray()
                    self.inside = False
        return out


log = simcore.make_log("binary_controller")


def ip_to_int(text):
    return struct.unpack(">I", socket.inet_aton(text))[0]


def int_to_ip(value):
    return socket.inet_ntoa(struct.pack(">I", value & 0xFFFFFFFF))


def version_word(text):
    parts = [int(p) for p in text.split(".")]
    return (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3]


class Device:
    """The state of the controller and the rules it applies to requests."""

    def __init__(self, model="DRAV2"):
        self.image = bytearray(IMAGE_SIZE)
        self.identity = {
            "vendor": "Tolvane", "model": model, "firmware": "1.2.3.4",
            "format": "1.1.0.4", "hardware": "2.0.0.1", "fsbl": "0.9.0.2",
            "serial": "001A2B3C4D5E", "mac": "001A2B3C4D5F",
            "supplies": 1, "channels": 2, "triggers": 2,
            "continuous_max": 1.5, "pulse_max": 10.0,
            "min_voltage": 5.0, "max_voltage": 48.0,
            "power_limit": 250.0, "temp_limit": 70.0,
            "payload_length": 212,
        }
        self.network = {
            "name": "sim-controller", "ip": "127.0.0.1", "mask": "255.0.0.0",
            "dhcp": 0, "gateway": "0.0.0.0", "dns1": "0.0.0.0", "dns2": "0.0.0.0",
        }
        self.raw_name = None      # 32 raw name bytes overriding the name
        self.received = []        # every request the device understood
        self.saves = 0
        self.triggers = []
        self.faults = simcore.Faults(FAULT_MODES)
        # Extra discovery answers sent before the real one, to play broken or
        # foreign devices: each holds identity overrides and optionally
        # "length_delta" (added to the length field), "bad_crc" (bool) and
        # "cut" (number of frame bytes kept).
        self.discover_variants = []
        # The firmware update: the mode of the last erase, the program blocks
        # written since, and the resets received since.
        self.update = {"erase_mode": None, "blocks": [], "verify_mode": None, "resets": 0}
        self.firmware_after_update = None
        self.step_counts = {}
        self.reply_via_other = False
        self.power_on_defaults()

    def power_on_defaults(self):
        self.put_u32(0, 1)
        for t in range(4):
            self.put_u32(72 + 4 * t, 1)
            self.put_u32(88 + 4 * t, 1)
            self.put_u32(104 + 4 * t, 1)
        self.put_f32(512, 24.0)
        self.put_f32(528, 31.5)

    def put_u32(self, addr, value):
        self.image[addr:addr + 4] = struct.pack("<I", value & 0xFFFFFFFF)

    def put_f32(self, addr, value):
        self.image[addr:addr + 4] = struct.pack("<f", value)

    # --- answers -------------------------------------------------------
    def discovery_payload(self):
        i = self.identity
        p = bytearray(212)
        p[0:32] = i["vendor"].encode("latin-1")[:32].ljust(32, b"\0")
        p[32:64] = i["model"].encode("latin-1")[:32].ljust(32, b"\0")
        struct.pack_into("<I", p, 64, version_word(i["firmware"]))
        struct.pack_into("<I", p, 68, version_word(i["format"]))
        ident = bytearray(80)
        ident[0:6] = bytes.fromhex(i["serial"])
        ident[8:14] = bytes.fromhex(i["mac"])
        struct.pack_into("<IIII", ident, 16, version_word(i["hardware"]),
                         i["supplies"], i["channels"], i["triggers"])
        struct.pack_into("<6f", ident, 32, i["continuous_max"], i["pulse_max"],
                         i["min_voltage"], i["max_voltage"], i["power_limit"],
                         i["temp_limit"])
        p[72:152] = ident
        p[152:208] = self.network_block()
        struct.pack_into("<I", p, 208, version_word(i["fsbl"]))
        return bytes(p[:i["payload_length"]])

    def variant_frames(self):
        frames = []
        for variant in self.discover_variants:
            saved = dict(self.identity)
            self.identity.update({k: v for k, v in variant.items()
                                  if k not in ("length_delta", "bad_crc", "cut")})
            try:
                payload = self.discovery_payload()
            finally:
                self.identity = saved
            msg = bytes([0xA0]) + struct.pack("<I", len(payload) + variant.get("length_delta", 0)) \
                + payload
            data = frame(msg, bad_crc=variant.get("bad_crc", False))
            if "cut" in variant:
                data = data[:variant["cut"]]
            frames.append(data)
        return frames

    def network_block(self):
        n = self.network
        b = bytearray(56)
        if self.raw_name is not None:
            b[0:32] = self.raw_name
        else:
            b[0:32] = n["name"].encode("latin-1")[:31].ljust(32, b"\0")
        struct.pack_into(">II", b, 32, ip_to_int(n["ip"]), ip_to_int(n["mask"]))
        struct.pack_into("<I", b, 40, n["dhcp"])
        struct.pack_into(">III", b, 44, ip_to_int(n["gateway"]), ip_to_int(n["dns1"]),
                         ip_to_int(n["dns2"]))
        return bytes(b)

    def apply_network_block(self, block):
        name = block[0:32].split(b"\0")[0].decode("latin-1")
        ip, mask = struct.unpack_from(">II", block, 32)
        dhcp = struct.unpack_from("<I", block, 40)[0]
        gw, dns1, dns2 = struct.unpack_from(">III", block, 44)
        self.raw_name = None
        self.network = {"name": name, "ip": int_to_ip(ip), "mask": int_to_ip(mask),
                        "dhcp": dhcp, "gateway": int_to_ip(gw), "dns1": int_to_ip(dns1),
                        "dns2": int_to_ip(dns2)}

    def ack_value(self):
        return self.faults.get("value", 1) if self.faults.mode == "ack" else 1

    def update_fault(self, step):
        """The fault mode striking this request of an update step, or "none"."""
        f = self.faults
        if not f.mode.startswith("update_") or f.get("step") != step:
            return "none"
        count = self.step_counts.get(step, 0)
        self.step_counts[step] = count + 1
        after = int(f.get("after", 0))
        times = f.get("times")
        if count < after or (times is not None and count >= after + int(times)):
            return "none"
        return f.mode

    def handle_update(self, code, data, transport):
        """Erase (0x21), program (0x22), verify (0x23) and reset (0x24)."""
        if code == 0x24:
            self.received.append({"cmd": "reset", "via": transport})
            self.update["resets"] += 1
            if self.firmware_after_update and self.update["verify_mode"] is not None:
                self.identity["firmware"] = self.firmware_after_update
            return []
        step = {0x21: "erase", 0x22: "program", 0x23: "verify"}[code]
        entry = {"cmd": step, "via": transport, "length": len(data)}
        if code != 0x22 and len(data) >= 4:
            entry["mode"] = struct.unpack_from("<I", data)[0]
        self.received.append(entry)
        fault = self.update_fault(step)
        if fault == "update_silent":
            return []
        self.reply_via_other = fault == "update_other_port"
        if fault == "update_wrong_status":
            if code == 0x23:
                return [bytes([0xA3]) + struct.pack("<I", 0)]
            return [bytes([0xA1 if code == 0x22 else 0xA2]) + struct.pack("<I", 1)]
        if code == 0x21:
            self.update.update({"erase_mode": entry.get("mode"), "blocks": [], "verify_mode": None,
                                "resets": 0})
            return [bytes([0xA1]) + struct.pack("<I", 1)]
        if code == 0x22:
            self.update["blocks"].append(data.hex())
            return [bytes([0xA2]) + struct.pack("<I", 1)]
        ok = bool(self.update["blocks"]) and entry.get("mode") == self.update["erase_mode"]
        if ok:
            self.update["verify_mode"] = entry.get("mode")
        return [bytes([0xA3]) + struct.pack("<I", 1 if ok else 0)]

    def handle(self, msg, transport):
        """Returns the answer messages (without framing) to one request."""
        if not msg:
            return []
        code = msg[0]
        if code in (0x21, 0x22, 0x23, 0x24):
            return self.handle_update(code, msg[1:], transport)
        if code == 0x20:
            self.received.append({"cmd": "discover", "via": transport})
            payload = self.discovery_payload()
            return [bytes([0xA0]) + struct.pack("<I", len(payload)) + payload]
        if code == 0x27:
            if len(msg) < 1 + 8 + 8:
                return []
            identity = msg[1:9]
            addr, length = struct.unpack_from("<II", msg, 9)
            data = msg[17:]
            self.received.append({"cmd": "set_network", "via": transport,
                                  "identity": identity.hex().upper(), "address": addr,
                                  "length": length, "data": data.hex()})
            if identity != bytes.fromhex(self.identity["serial"]) + b"\0\0":
                return []
            if length != 56 or len(data) != 56:
                return []
            self.apply_network_block(data)
            reply = self.faults.get("reply") if self.faults.mode == "network_reply" else None
            if reply is not None:
                return [bytes.fromhex(reply)]
            return [bytes([0xA7]) + struct.pack("<I", 1)]
        if code in (0x40, 0x41, 0x44):
            if len(msg) < 9:
                return []
            addr, length = struct.unpack_from("<II", msg, 1)
            data = msg[9:]
            entry = {"cmd": {0x40: "read", 0x41: "write", 0x44: "trigger"}[code],
                     "via": transport, "address": addr, "length": length}
            if code != 0x40:
                entry["data"] = data.hex()
            self.received.append(entry)
            if code == 0x40:
                ignored = self.faults.get("addresses", []) if self.faults.mode == "ignore_reads" \
                    else []
                if addr + length > IMAGE_SIZE or addr in ignored:
                    return []
                delta = self.faults.get("delta", 0) if self.faults.mode == "wrong_length" else 0
                answer_length = length + delta
                return [bytes([0xC0]) + struct.pack("<I", answer_length)
                        + bytes(self.image[addr:addr + length])]
            if code == 0x41:
                ignored = self.faults.get("addresses", []) \
                    if self.faults.mode == "ignore_writes" else []
                if addr + length > IMAGE_SIZE or len(data) != length or addr in ignored:
                    return []
                self.image[addr:addr + length] = data
                return [bytes([0xC1]) + struct.pack("<I", self.ack_value())]
            flags = list(struct.unpack_from("<4I", data)) if len(data) >= 16 else []
            self.triggers.append(flags)
            return [bytes([0xC4]) + struct.pack("<I", 1)]
        if code == 0x42:
            self.received.append({"cmd": "save", "via": transport, "raw": msg.hex()})
            self.saves += 1
            return [bytes([0xC2]) + struct.pack("<I", self.ack_value())]
        self.received.append({"cmd": "unknown", "via": transport, "raw": msg.hex()})
        return []


class Simulator:
    """Transports (TCP, UDP, pty) and the control channel around a Device."""

    def __init__(self, args):
        self.device = Device(args.model)
        self.device.identity["serial"] = args.serial
        self.address = args.address
        self.device.network["ip"] = args.address
        self.pending = []   # (due time, kind, target, bytes)
        self.clients = {}   # socket -> FrameDecoder
        self.ready = {"family": "binary", "model": args.model}
        self.listener = None
        if not args.no_tcp:
            self.listener = simcore.tcp_listener(args.address, args.tcp_port)
            self.ready.update({"address": args.address,
                               "tcp_port": self.listener.getsockname()[1]})
        self.udp = None
        self.udp_other = None
        if args.udp:
            self.udp = simcore.udp_socket(simcore.udp_address(args), args.udp_port)
            self.ready["udp_port"] = self.udp.getsockname()[1]
            self.udp_other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.udp_other.bind((simcore.udp_address(args), 0))
        self.master = None
        if args.pty:
            self.master, self.slave, self.pty_name = simcore.open_pty()
            os.set_blocking(self.master, False)
            self.ready["pty"] = self.pty_name
        self.pty_decoder = FrameDecoder()
        self.control = simcore.Control(log)
        self.add_commands(self.control)
        self.flood_targets = []   # (kind, target) answered with junk while flooding
        self.junk = (frame(b"\xC0\x04\x00\x00\x00abcd", bad_crc=True) + bytes(range(256))) * 8

    # --- sending with faults ---------------------------------------------
    def send(self, kind, target, messages):
        f = self.device.faults
        if f.mode == "silent":
            return
        for msg in messages:
            data = frame(msg, bad_crc=f.mode == "bad_crc")
            now = time.monotonic()
            if f.mode == "split":
                half = max(1, len(data) // 2)
                self.pending.append((now, kind, target, data[:half]))
                self.pending.append((now + 0.15, kind, target, data[half:]))
            else:
                delay = float(f.get("delay", 0.0)) if f.mode == "late" else 0.0
                self.pending.append((now + delay, kind, target, data))

    def flood(self):
        """Sends junk to every flooded peer as fast as it takes it."""
        if self.device.faults.mode != "flood":
            self.flood_targets = []
            return
        for kind, target in list(self.flood_targets):
            try:
                if kind == "tcp":
                    if target not in self.clients:
                        self.flood_targets.remove((kind, target))
                        continue
                    target.send(self.junk, socket.MSG_DONTWAIT)
                elif kind == "udp":
                    self.udp.sendto(self.junk[:1024], target)
                else:
                    os.write(self.master, self.junk)
            except (BlockingIOError, InterruptedError):
                pass
            except OSError as e:
                log("flood send failed:", e)
                self.flood_targets.remove((kind, target))

    def flush_pending(self):
        now = time.monotonic()
        due = [p for p in self.pending if p[0] <= now]
        self.pending = [p for p in self.pending if p[0] > now]
        for _, kind, target, data in due:
            try:
                if kind == "tcp":
                    if target in self.clients:
                        target.sendall(data)
                elif kind == "udp":
                    self.udp.sendto(data, target)
                elif kind == "udp_other":
                    self.udp_other.sendto(data, target)
                else:
                    os.write(self.master, data)
            except OSError as e:
                log("send failed:", e)

    def on_messages(self, messages, kind, target):
        f = self.device.faults
        for msg in messages:
            drop = False
            if kind == "tcp" and f.mode == "vanish":
                # Vanishes in the middle of whatever exchange is running.
                drop = f.after_counts_down()
            elif kind == "tcp" and f.mode == "drop":
                drop = bool(msg) and msg[0] == 0x40
            if drop:
                f.clear()
                self.device.received.append({"cmd": "dropped", "via": kind})
                self.close_client(target)
                return
            if f.mode == "flood":
                self.flood_targets.append((kind, target))
                continue
            if msg and msg[0] == 0x20 and f.mode != "silent":
                for data in self.device.variant_frames():
                    self.pending.append((time.monotonic(), kind, target, data))
            self.device.reply_via_other = False
            answers = self.device.handle(msg, kind)
            if answers:
                via = "udp_other" if kind == "udp" and self.device.reply_via_other else kind
                self.send(via, target, answers)

    def close_client(self, sock):
        self.clients.pop(sock, None)
        try:
            sock.close()
        except OSError:
            pass

    # --- control channel ---------------------------------------------------
    def add_commands(self, control):
        d = self.device

        def get(cmd):
            update = dict(d.update, program="".join(d.update["blocks"]))
            return {"state": {"model": d.identity["model"], "identity": d.identity,
                              "network": d.network, "image": d.image.hex(), "update": update,
                              "firmware_after_update": d.firmware_after_update}}

        def set_state(cmd):
            for key, value in cmd.get("state", {}).items():
                if key in ("identity", "network"):
                    getattr(d, key).update(value)
                elif key == "firmware_after_update":
                    d.firmware_after_update = value
                elif key == "raw_name":
                    d.raw_name = bytes.fromhex(value)[:32].ljust(32, b"\0")
                elif key == "memory":
                    # [{"address": a, and "hex": bytes | "u32": n | "f32": x}, ...]
                    for write in value:
                        addr = int(write["address"])
                        if "hex" in write:
                            data = bytes.fromhex(write["hex"])
                            d.image[addr:addr + len(data)] = data
                        elif "u32" in write:
                            d.put_u32(addr, int(write["u32"]))
                        elif "f32" in write:
                            d.put_f32(addr, float(write["f32"]))
                        else:
                            raise simcore.CommandError("a memory write needs hex, u32 or f32")
                else:
                    raise simcore.CommandError("no state %r on this device" % key)

        def received(cmd):
            return {"received": d.received, "saves": d.saves, "triggers": d.triggers,
                    "pty_stray": self.pty_decoder.stray.hex()}

        def clear_received(cmd):
            d.received, d.triggers, d.saves = [], [], 0
            self.pty_decoder.stray = bytearray()

        def fault(cmd):
            if cmd.get("mode", "").startswith("update_") and cmd.get("step") not in UPDATE_STEPS:
                raise simcore.CommandError("step must be one of %s" % ", ".join(UPDATE_STEPS))
            d.faults.set(cmd)
            d.step_counts = {}

        def drop(cmd):
            for sock in list(self.clients):
                self.close_client(sock)

        def connections(cmd):
            return {"tcp": len(self.clients)}

        def discover_variants(cmd):
            d.discover_variants = list(cmd.get("variants", []))

        for name, handler in (("get", get), ("set", set_state), ("received", received),
                              ("clear_received", clear_received), ("fault", fault),
                              ("drop", drop), ("connections", connections),
                              ("discover_variants", discover_variants)):
            control.add(name, handler)

    def run(self):
        self.control.ready(self.ready)
        stdin = sys.stdin.fileno()
        while True:
            readers = [stdin] + list(self.clients)
            readers += [r for r in (self.listener, self.master, self.udp) if r is not None]
            timeout = 0.005 if self.flood_targets else 0.2
            if self.pending:
                timeout = min(timeout, max(0.0, min(p[0] for p in self.pending) - time.monotonic()))
            ready, _, _ = select.select(readers, [], [], timeout)
            for r in ready:
                if r == stdin:
                    if not self.control.feed(os.read(stdin, 65536)):
                        return
                elif r == self.listener:
                    conn, _ = self.listener.accept()
                    self.clients[conn] = FrameDecoder()
                elif self.master is not None and r == self.master:
                    try:
                        data = os.read(self.master, 4096)
                    except OSError:
                        data = b""
                    if data:
                        self.on_messages(self.pty_decoder.feed(data), "pty", None)
                elif self.udp is not None and r == self.udp:
                    data, peer = self.udp.recvfrom(65536)
                    if len(data) > MAX_FRAME:
                        # The device's receive buffer holds one frame of
                        # MAX_FRAME bytes: a longer datagram is lost whole.
                        self.device.received.append({"cmd": "oversized", "via": "udp",
                                                     "size": len(data)})
                        continue
                    self.on_messages(FrameDecoder().feed(data), "udp", peer)
                elif r in self.clients:
                    try:
                        data = r.recv(4096)
                    except OSError:
                        data = b""
                    if not data:
                        self.close_client(r)
                    else:
                        self.on_messages(self.clients[r].feed(data), "tcp", r)
            self.flush_pending()
            self.flood()


def main():
    parser = argparse.ArgumentParser()
    simcore.add_link_args(parser, tcp=True, udp=True, pty=True)
    parser.add_argument("--model", default="DRAV2")
    parser.add_argument("--serial", default="001A2B3C4D5E")
    args = parser.parse_args()
    try:
        sim = Simulator(args)
    except OSError as err:
        simcore.Control.not_ready(err)
        return 1
    sim.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())

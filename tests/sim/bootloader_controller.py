#!/usr/bin/env python3
"""Simulated text-family controller with the bootloader of its firmware update.

The running application is text_controller.py's device, plus:
- the application commands "Tolvane#E#<serial>" (erase the device EEPROM) and
  "Tolvane#B#<serial>" (jump to the bootloader), answered "Tolvane!" as one
  UDP datagram on the discovery port, or on the serial line as
  "&Tolvane#E#<serial>\\r", answered "&#1\\r" + the request + "\\rTolvane!\\r";
- the raw EEPROM write "UF#<n>#\\r" followed by n bytes, answered "UR#0\\rU!\\r".

In the bootloader the application does not run (no TCP, no discovery):
- network: datagrams on UDP port 16388 (--boot-port): magic 5AA5, device id,
  sequence, command (3 connect, 4 program + data, 7 erase, 9 reset), 16-bit
  fields big-endian; the 19-byte reply echoes magic, sequence and command,
  with the device id at offset 10 and the status at offset 16;
- serial: hex lines ":" seq 01 cmd checksum CRLF and "*" seq data checksum
  CRLF, answered "!" 30 00 seq cmd status checksum CRLF.
A reset after the program memory is complete restarts the application after
"restart_delay" seconds, with "firmware_after_update" as its version; until
a reset comes, or when the memory is not complete, the device stays in its
bootloader. "program_complete" may be set, to play a device whose program
memory still holds its application before any erase.

The serial number is the identity's MAC text; the bootloader's device id is
made from it (low byte its last two hex digits, high byte the two before
them once characters 10 and 11 are removed).

Command line: text_controller.py's, plus --boot-port. Commands: README.md.
"""
import socket
import struct
import sys
import termios
import threading
import time

import simcore
import text_controller

log = simcore.make_log("bootloader_controller")

BOOT_PORT = 16388
STEPS = ("E", "B", "connect", "erase", "program", "program_last", "reset", "reset_erased",
         "eeprom")
STEP_MODES = {m: ("step", "after", "times") for m in
              ("step_silent", "step_wrong_sequence", "step_wrong_status", "step_other_port")}
STEP_MODES["step_late"] = ("step", "delay", "times")
STEP_MODES["stray_bytes"] = ("bytes",)
STEP_MODES["never_back"] = ()
BAUDS = {getattr(termios, "B%d" % b): b for b in (1200, 2400, 4800, 9600, 19200, 38400, 57600,
                                                  115200)}


def device_id(serial):
    def hexbyte(text):
        try:
            return int(text[-2:], 16) & 0xFF if len(text) >= 1 else 0
        except ValueError:
            return 0
    rest = serial[:10] + serial[12:]
    return (hexbyte(rest) << 8) | hexbyte(serial)


def hexline(start, data):
    checksum = (0x100 - (sum(data) & 0xFF)) & 0xFF
    return (start + "".join("%02X" % b for b in data) + "%02X" % checksum + "\r\n").encode()


class BootloaderSimulator(text_controller.Simulator):
    def __init__(self, args):
        super().__init__(args)
        self.log = log
        self.faults = simcore.Faults(dict(text_controller.FAULT_MODES, **STEP_MODES))
        # The discovery answer gives the address the application serves.
        self.device.identity["ip"] = socket.inet_aton(args.address).hex().upper()
        self.mode = "app"               # app | bootloader | restarting | off
        self.eeprom = bytes(range(16))  # the device EEPROM image
        self.eeprom_erased = False
        self.program = b""              # program memory written since the last erase
        self.program_complete = False
        self.image_size = None          # bytes of a complete program image
        self.firmware_after_update = None
        self.restart_delay = 0.3
        self.boot_received = []         # bootloader requests, oldest first
        self.app_commands = []          # E and B requests
        self.eeprom_writes = []         # UF requests
        self.step_counts = {}
        self.last_program_seq = None

    # --- the device's line speed (pty) -----------------------------------------
    def baud(self):
        if self.pty_slave is None:
            return None
        try:
            return BAUDS.get(termios.tcgetattr(self.pty_slave)[4])
        except termios.error:
            return None

    # --- faults by step -----------------------------------------------------------
    def step_fault(self, step):
        """The fault mode striking this request of `step`, or "none"."""
        f = self.faults
        if f.mode not in STEP_MODES or f.get("step") != step:
            return "none"
        count = self.step_counts.get(step, 0)
        self.step_counts[step] = count + 1
        if count < int(f.get("after", 0)):
            return "none"
        times = f.get("times")
        if times is not None and count >= int(f.get("after", 0)) + int(times):
            return "none"
        return f.mode

    def before_reply(self, mode):
        if mode == "step_late":
            time.sleep(float(self.faults.get("delay", 0.5)))

    # --- application ------------------------------------------------------------
    def serial_number(self):
        return self.device.identity["mac"]

    def app_command(self, text, via):
        """E or B; returns (step fault, accepted)."""
        for letter, step in (("E", "E"), ("B", "B")):
            if text == "Tolvane#%s#%s" % (letter, self.serial_number()):
                self.app_commands.append({"cmd": letter, "via": via, "baud": self.baud()})
                mode = self.step_fault(step)
                if mode in ("step_silent", "step_wrong_sequence", "step_wrong_status"):
                    return mode, False
                if letter == "E":
                    self.eeprom = b""
                    self.eeprom_erased = True
                return mode, True
        return "none", False

    def enter_bootloader(self):
        self.mode = "bootloader"
        self.stop_tcp()

    def stop_tcp(self):
        if self.srv is not None:
            try:
                # Wakes the thread blocked in accept(), so the port is free.
                self.srv.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            try:
                self.srv.close()
            except OSError:
                pass
            self.srv = None
        for conn in list(self.tcp_clients):
            self.close_tcp(conn)

    def restart(self):
        self.mode = "restarting"

        def back():
            with self.lock:
                if self.faults.mode == "never_back":
                    self.mode = "off"
                    return
                self.mode = "app"
                if self.firmware_after_update:
                    self.device.identity["fw"] = self.firmware_after_update
                if not self.args.no_tcp:
                    try:
                        self.start_tcp()
                    except OSError as err:
                        log("listener did not come back:", err)
        threading.Timer(self.restart_delay, back).start()

    # --- UDP: discovery port and network bootloader ------------------------------
    def start_udp(self):
        ready = super().start_udp()
        sock = self.serve_datagrams(self.args.boot_port, self.boot_datagram)
        self.boot_port = sock.getsockname()[1]
        ready["boot_port"] = self.boot_port
        return ready

    def discovery_answer(self, text):
        if self.mode != "app":
            return [], False, "none", None
        if not (text.startswith("Tolvane#E#") or text.startswith("Tolvane#B#")):
            return super().discovery_answer(text)
        mode, ok = self.app_command(text, "udp")
        reply = "Tolvane!" if ok else ("Tolvane?" if mode not in ("none", "step_silent") else None)
        jump = self.enter_bootloader if ok and text.startswith("Tolvane#B#") else None
        return ([reply.encode("latin-1")] if reply else []), mode == "step_other_port", mode, jump

    def boot_datagram(self, data):
        reply, mode, after = self.boot_request(data)
        return ([reply] if reply is not None else []), mode == "step_other_port", mode, after

    def boot_request(self, data):
        """(reply or None, fault mode, action after the reply)."""
        if len(data) < 7:
            return None, "none", None
        magic, dev, seq, cmd = struct.unpack_from(">HHHB", data, 0)
        payload = data[7:]
        entry = {"via": "udp", "cmd": cmd, "seq": seq, "data": payload.hex(), "device_id": dev}
        self.boot_received.append(entry)
        if self.mode != "bootloader" or magic != 0x5AA5 or dev != device_id(self.serial_number()):
            return None, "none", None
        after = None
        if cmd == 3:
            step, status = "connect", 0x4000
        elif cmd == 7:
            step, status = "erase", 0x2000
        elif cmd == 4:
            step, status = "program", 0x0010
        elif cmd == 9:
            step, status = "reset", 0x4000
        else:
            return None, "none", None
        mode = self.step_fault(step)
        if mode == "step_silent":
            return None, mode, None
        if mode == "step_wrong_status":
            status = {0x4000: 0x2000, 0x2000: 0x4000, 0x0010: 0x4000}[status]
        elif mode == "step_wrong_sequence":
            seq = (seq + 1) & 0xFFFF
        else:
            if cmd == 7:
                self.program, self.program_complete, self.last_program_seq = b"", False, None
            elif cmd == 4 and seq != self.last_program_seq:
                # A resent request (same sequence) is written once.
                self.program += payload
                self.last_program_seq = seq
                self.program_complete = self.image_size is not None and \
                    len(self.program) >= self.image_size
            elif cmd == 9:
                after = self.restart if self.program_complete else None
        reply = struct.pack(">HHHB3sH4sHB", 0x5AA5, 0, seq, cmd, b"\0\0\0",
                            device_id(self.serial_number()), b"\0\0\0\0", status, 0)
        return reply, mode, after

    # --- serial bootloader --------------------------------------------------------
    def serial_boot_line(self, line):
        """The reply to one hex line (bytes), or None."""
        text = line.decode("latin-1").strip()
        if len(text) < 3 or text[0] not in ":*":
            return None, "none", None
        try:
            raw = bytes.fromhex(text[1:])
        except ValueError:
            return None, "none", None
        if len(raw) < 3 or sum(raw) & 0xFF:
            return None, "none", None
        seq = (raw[0] << 8) | raw[1]
        entry = {"via": "pty", "line": text, "seq": seq, "baud": self.baud()}
        self.boot_received.append(entry)
        after = None
        if text[0] == ":":
            if len(raw) != 5 or raw[2] != 1:
                return None, "none", None
            cmd = raw[3]
            entry["cmd"] = cmd
            if cmd == 3:
                step, status = "connect", 0x4000
            elif cmd == 7:
                step, status = "erase", 0xE000
            elif cmd == 9:
                step = "reset" if self.program_complete else "reset_erased"
                status = 0x4000 if self.program_complete else 0xE000
            else:
                return None, "none", None
        else:
            data = raw[2:-1]
            entry["cmd"] = 4
            entry["data"] = data.hex()
            cmd = 4
            last = len(self.program) + len(data) >= self.image_size if self.image_size is not None \
                else len(data) < 24
            step, status = ("program_last", 0x4008) if last else ("program", 0x4010)
        mode = self.step_fault(step)
        if mode == "step_silent":
            return None, mode, None
        if mode == "step_wrong_status":
            status = 0x0000
        elif mode == "step_wrong_sequence":
            seq = (seq + 1) & 0xFFFF
        else:
            if cmd == 7:
                self.program, self.program_complete = b"", False
            elif text[0] == "*":
                self.program += raw[2:-1]
                self.program_complete = step == "program_last"
            elif cmd == 9 and step == "reset":
                after = self.restart
        reply = hexline("!", bytes([0x30, 0x00, seq >> 8, seq & 0xFF, cmd, status >> 8,
                                    status & 0xFF]))
        if mode == "stray_bytes" or self.faults.mode == "stray_bytes":
            reply = bytes.fromhex(self.faults.get("bytes", "5a")) + reply
        return reply, mode, after

    # --- streams: TCP and the pty -----------------------------------------------
    def take_request(self, stream):
        with self.lock:
            mode = self.mode
        if stream.via == "pty" and mode == "bootloader":
            return self.take_boot_line(stream)
        if mode != "app":
            stream.buffer = b""
            return "wait"
        if getattr(stream, "eeprom_left", None) is not None:
            return self.take_eeprom_bytes(stream)
        return super().take_request(stream)

    def take_boot_line(self, stream):
        """One hex line of the serial bootloader, ended by LF, and its reply."""
        cut = stream.buffer.find(b"\n")
        if cut < 0:
            if len(stream.buffer) > 4096:
                stream.buffer = b""
            return "wait"
        line, stream.buffer = stream.buffer[:cut + 1], stream.buffer[cut + 1:]
        with self.lock:
            reply, fmode, after = self.serial_boot_line(line)
        if reply is not None:
            self.before_reply(fmode)
            stream.write(reply)
        if after:
            with self.lock:
                after()
        return None

    def take_eeprom_bytes(self, stream):
        """The bytes of a raw EEPROM write ("UF#<n>#"), answered once all n came."""
        take = stream.buffer[:stream.eeprom_left]
        stream.buffer = stream.buffer[len(take):]
        stream.eeprom_data += take
        stream.eeprom_left -= len(take)
        if stream.eeprom_left > 0:
            return "wait"
        stream.eeprom_left = None
        with self.lock:
            fmode = self.step_fault("eeprom")
            self.eeprom_writes.append({"via": stream.via, "size": len(stream.eeprom_data)})
            if fmode not in ("step_silent", "step_wrong_status"):
                self.eeprom = stream.eeprom_data
                self.eeprom_erased = False
        if fmode != "step_silent":
            stream.write(b"UR#1\rU!\r" if fmode == "step_wrong_status" else b"UR#0\rU!\r")
        return None

    def handle_line(self, line, stream):
        if line.startswith("UF#"):
            fields = line.split("#")
            with self.lock:
                self.device.received.append(line)
            if len(fields) >= 2 and fields[1].isdigit():
                stream.eeprom_left, stream.eeprom_data = int(fields[1]), b""
            return None
        # An application command starts at its "&": bytes an earlier
        # exchange left on the line without an end (the search's bare "-")
        # go before it.
        start = line.find("&Tolvane#")
        command = line[start:] if stream.via == "pty" and start >= 0 else line
        if stream.via == "pty" and (command.startswith("&Tolvane#E#") or
                                    command.startswith("&Tolvane#B#")):
            with self.lock:
                self.device.received.append(line)
                fmode, ok = self.app_command(command[1:], "pty")
            if ok or fmode not in ("none", "step_silent"):
                self.before_reply(fmode)
                tail = "Tolvane!" if ok else "Tolvane?"
                stream.write(("&#1\r%s\r%s\r" % (command[1:], tail)).encode("latin-1"))
            if ok and command.startswith("&Tolvane#B#"):
                with self.lock:
                    self.enter_bootloader()
                stream.buffer = b""
            return None
        return super().handle_line(line, stream)

    # --- control channel ----------------------------------------------------------
    def add_commands(self, control):
        super().add_commands(control)
        base_get = control.handlers["get"]
        base_set = control.handlers["set"]
        base_received = control.handlers["received"]
        base_clear = control.handlers["clear_received"]
        base_fault = control.handlers["fault"]

        def get(cmd):
            answer = base_get(cmd)
            answer["state"].update({
                "boot_mode": self.mode, "eeprom": self.eeprom.hex(),
                "eeprom_erased": self.eeprom_erased, "program": self.program.hex(),
                "program_complete": self.program_complete, "image_size": self.image_size,
                "firmware_after_update": self.firmware_after_update,
                "restart_delay": self.restart_delay})
            return answer

        def set_state(cmd):
            state = dict(cmd.get("state", {}))
            if "eeprom" in state:
                self.eeprom = bytes.fromhex(state.pop("eeprom"))
            for key in ("image_size", "firmware_after_update", "restart_delay",
                        "program_complete"):
                if key in state:
                    setattr(self, key, state.pop(key))
            if "boot_mode" in state:
                self.mode = state.pop("boot_mode")
                if self.mode != "app":
                    self.stop_tcp()
                elif self.srv is None and not self.args.no_tcp:
                    self.start_tcp()
            return base_set({"state": state})

        def received(cmd):
            answer = base_received(cmd)
            answer.update({"boot": list(self.boot_received), "app_commands": list(self.app_commands),
                           "eeprom_writes": list(self.eeprom_writes)})
            return answer

        def clear_received(cmd):
            base_clear(cmd)
            self.boot_received, self.app_commands, self.eeprom_writes = [], [], []

        def fault(cmd):
            if cmd.get("mode") in STEP_MODES and "step" in STEP_MODES[cmd["mode"]] and \
                    cmd.get("step") not in STEPS:
                raise simcore.CommandError("step must be one of %s" % ", ".join(STEPS))
            base_fault(cmd)
            self.step_counts = {}

        for name, handler in (("get", get), ("set", set_state), ("received", received),
                              ("clear_received", clear_received), ("fault", fault)):
            control.add(name, handler)


def main():
    parser = text_controller.arg_parser(udp=True)
    parser.add_argument("--boot-port", type=int, default=BOOT_PORT)
    return text_controller.run(BootloaderSimulator(parser.parse_args()))


if __name__ == "__main__":
    sys.exit(main())

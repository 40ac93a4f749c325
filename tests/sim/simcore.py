"""What every simulated device under tests/sim shares: the command line, the
log, the fault settings, the transports' sockets and pseudo-terminal, and the
control channel with its command dispatch.

Control channel: the simulator prints one JSON line on stdout when it serves
({"ready": true, "family": ..., "model": ..., and "address", "tcp_port",
"udp_port", "pty" for what it serves}) or {"ready": false, "error": ...} when
it cannot, then answers every JSON command line read from stdin with one JSON
line ({"ok": true, ...} or {"ok": false, "error": text}). It exits when stdin
closes. The command vocabulary is listed in README.md beside this file.
"""
import json
import os
import socket
import sys
import tty

TCP_PORT = 30313
UDP_PORT = 30311


class CommandError(Exception):
    """A command the simulator refuses; its text goes back as "error"."""


def make_log(name):
    def log(*parts):
        print("%s:" % name, *parts, file=sys.stderr, flush=True)
    return log


def add_link_args(parser, tcp=True, udp=None, pty=None):
    """The command-line options every network simulator spells the same way.
    udp and pty give whether that transport is served by default; both
    --udp/--no-udp and --pty/--no-pty are accepted either way."""
    if tcp:
        parser.add_argument("--address", default="127.0.0.1",
                            help="address of the TCP listener (and of UDP unless --udp-bind)")
        parser.add_argument("--tcp-port", type=int, default=TCP_PORT, help="0 picks a free port")
        parser.add_argument("--no-tcp", action="store_true", help="serve no TCP listener")
    if udp is not None:
        parser.add_argument("--udp", dest="udp", action="store_true", default=udp,
                            help="serve the UDP port (default %s)" % ("on" if udp else "off"))
        parser.add_argument("--no-udp", dest="udp", action="store_false")
        parser.add_argument("--udp-port", type=int, default=UDP_PORT)
        parser.add_argument("--udp-bind", default=None,
                            help="address the UDP socket binds (default: --address; "
                                 "an empty text binds every address)")
    if pty is not None:
        parser.add_argument("--pty", dest="pty", action="store_true", default=pty,
                            help="serve a pseudo-terminal (default %s)" % ("on" if pty else "off"))
        parser.add_argument("--no-pty", dest="pty", action="store_false")


def tcp_listener(address, port):
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind((address, port))
    srv.listen(8)
    return srv


def udp_socket(address, port):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    sock.bind((address, port))
    return sock


def udp_address(args):
    return args.address if args.udp_bind is None else args.udp_bind


def open_pty():
    """A raw pseudo-terminal: (master fd, slave fd, slave path). The slave
    stays open here so the line exists while no host holds it."""
    master, slave = os.openpty()
    tty.setraw(slave)
    return master, slave, os.ttyname(slave)


class Faults:
    """How a device misbehaves: one mode at a time, with the parameters that
    mode takes. Each simulator names the modes it plays and their
    parameters; "none" (behave) is always there, and setting a mode clears
    every parameter of the one before. A mode or parameter the device does
    not know is refused, so a test cannot believe it broke a device that
    keeps behaving."""

    def __init__(self, modes):
        self.modes = dict(modes)
        self.modes["none"] = ()
        self.clear()

    def clear(self):
        self.mode = "none"
        self.params = {}

    def set(self, cmd):
        mode = cmd.get("mode", "none")
        if mode not in self.modes:
            raise CommandError("unknown fault mode %r; this device plays: %s"
                               % (mode, ", ".join(sorted(self.modes))))
        extra = sorted(set(cmd) - {"cmd", "mode"} - set(self.modes[mode]))
        if extra:
            raise CommandError("fault mode %r takes no %s" % (mode, ", ".join(extra)))
        self.clear()
        self.mode = mode
        self.params = {k: cmd[k] for k in self.modes[mode] if k in cmd}

    def get(self, name, default=None):
        return self.params.get(name, default)

    def after_counts_down(self):
        """For the modes that strike after `after` more requests: True when
        this request is the one, False (and one fewer to go) before it."""
        left = int(self.params.get("after", 0))
        if left > 0:
            self.params["after"] = left - 1
            return False
        return True

    def snapshot(self):
        return dict(self.params, mode=self.mode)


class Control:
    """The control channel: a table of commands, and the line protocol
    around it. A command handler takes the command object and returns the
    answer's fields (ok is added); it raises CommandError (or any error) to
    refuse."""

    def __init__(self, log):
        self.log = log
        self.handlers = {}
        self.buffer = b""
        self.lock = None

    def add(self, name, handler):
        self.handlers[name] = handler

    def answer(self, raw):
        try:
            cmd = json.loads(raw)
            if not isinstance(cmd, dict):
                raise CommandError("a command is a JSON object")
            name = cmd.get("cmd")
            handler = self.handlers.get(name)
            if handler is None:
                raise CommandError("unknown command %r; this device knows: %s"
                                   % (name, ", ".join(sorted(self.handlers))))
            if self.lock is not None:
                with self.lock:
                    result = handler(cmd)
            else:
                result = handler(cmd)
            reply = {"ok": True}
            reply.update(result or {})
            return reply
        except Exception as err:  # a bad command must not end the device
            text = str(err) if isinstance(err, CommandError) else \
                "%s: %s" % (type(err).__name__, err)
            return {"ok": False, "error": text}

    @staticmethod
    def ready(info):
        print(json.dumps(dict({"ready": True}, **info)), flush=True)

    @staticmethod
    def not_ready(error):
        print(json.dumps({"ready": False, "error": str(error)}), flush=True)

    def reply(self, raw):
        if raw.strip():
            print(json.dumps(self.answer(raw)), flush=True)

    def serve(self, lock=None):
        """Answers commands from stdin until it closes (for simulators whose
        transports run in threads; lock guards the device state)."""
        self.lock = lock
        for raw in sys.stdin:
            self.reply(raw)

    def feed(self, data):
        """For a simulator that selects on stdin itself: answers the complete
        lines in data; False once stdin has closed (data empty)."""
        if not data:
            return False
        self.buffer += data
        while b"\n" in self.buffer:
            raw, self.buffer = self.buffer.split(b"\n", 1)
            self.reply(raw.decode("utf-8", "replace"))
        return True

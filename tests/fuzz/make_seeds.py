#!/usr/bin/env python3
"""Writes the seed corpora of the parser fuzz targets into corpus/<name>/.

The seeds are what the simulated controllers in tests/sim/ send, and sample
files as the library writes them; each starts with the control bytes its
fuzz target reads first. Run again after changing a simulator's wire form:
    python3 tests/fuzz/make_seeds.py
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "sim"))

import binary_controller  # noqa: E402
import kx_controller  # noqa: E402
import text_controller  # noqa: E402


def write(name, seed, data):
    folder = os.path.join(HERE, "corpus", name)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, seed), "wb") as f:
        f.write(data)


def binary_discovery():
    for model in ("DRAV1", "DRAV2", "DRAV4", "ZAFT-QEM"):
        dev = binary_controller.Device(model)
        msg = bytes([0xA0]) + struct.pack("<I", 212) + dev.discovery_payload()
        write("binary_discovery", "framed_" + model, b"\x09" + binary_controller.frame(msg))
        write("binary_discovery", "message_" + model, b"\x08" + msg)
    dev = binary_controller.Device("DRAV2")
    dev.identity["payload_length"] = 208  # without the boot loader version
    msg = bytes([0xA0]) + struct.pack("<I", 208) + dev.discovery_payload()
    write("binary_discovery", "short_payload", b"\x09" + binary_controller.frame(msg))


def text_reply():
    dev = text_controller.TextDevice("PELKX", 2, 4, 1)
    dev.signature_id = "2300000000000001"
    dev.pages = ["00" * 32 for _ in range(16)]
    dev.analog_id = 5
    lines = (dev.param_lines() + ["P!"] + dev.status_lines() + ["T!"] + dev.lighthead_lines()
             + ["L!"] + dev.active_lines() + ["N!", "XL#1#17#2#3", "S!", "A!"])
    write("text_reply", "pelkx", bytes([0x82, 4, 1]) + "\r".join(lines).encode() + b"\r")


def text_discovery():
    dev = text_controller.TextDevice("DRAVX", 2, 4, 1)
    write("text_discovery", "datagram", b"\x01" + dev.discovery_answer().encode())
    write("text_discovery", "records", b"\x00" + "\r".join(dev.version_lines()).encode())


def kx_dump():
    for model, flag in (("KX1", 0), ("KX6", 1)):
        dev = kx_controller.KxDevice(model)
        write("kx_dump", model, bytes([flag]) + "\r".join(dev.dump_lines()).encode() + b"\r")


def signature_file():
    doc = (b'<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE kxlib_did>\n'
           b'<kxlib_did version="1.0">\n<vendor>V</vendor><model>M</model>'
           b'<serial_number>S1</serial_number>\n')
    for i in range(2):
        doc += (b"<circuit><circuit_index>%d</circuit_index><description>Red</description>"
                b"<user_data>7</user_data><joined_channel_count>2</joined_channel_count>"
                b"<serial_count>3</serial_count><parallel_count>4</parallel_count>"
                b"<led_type_id>4711</led_type_id><led_wavelength>62.5</led_wavelength>"
                b"<led_uf>3.1</led_uf><led_rf>0.45</led_rf><led_max_dc_current>0.5</led_max_dc_current>"
                b"<led_max_pulse_current>6</led_max_pulse_current><led_max_dc_power>3.3</led_max_dc_power>"
                b"<led_rc_thermal>0.01</led_rc_thermal><led_max_on_time>1.5e-05</led_max_on_time>"
                b"</circuit>\n" % i)
    write("signature_file", "two_circuits", doc + b"</kxlib_did>\n")


def param_file():
    with open(os.path.join(ROOT, "tests", "sdk", "model", "data", "params_golden.kxlib_par"), "rb") as f:
        golden = f.read()
    write("param_file", "golden", b"\x9a" + golden)


def eeprom_import():
    def page(body):
        body = body[:31].ljust(31, b"\0")
        return body + b"\0"
    header = page(b"LDID\x01\x00\x02")
    texts = [page(b"Vendor"), page(b"Model"), page(b"SN-0001")]
    circuit = page(bytes([2, 3, 4]) + struct.pack(">HHHHH", 500, 6000, 3300, 1000, 1500)
                   + b"\0" + struct.pack(">HHH", 310, 45, 4711) + bytes([62])
                   + struct.pack(">H", 7) + b"Red\0\0\0\0\0")
    pages = [header] + texts + [circuit, circuit] + [page(b"")] * 10
    write("eeprom_import", "sixteen_pages", bytes([0x09, 0xFF]) + b"\0" * 7 + b"".join(pages))


if __name__ == "__main__":
    binary_discovery()
    text_reply()
    text_discovery()
    kx_dump()
    signature_file()
    param_file()
    eeprom_import()

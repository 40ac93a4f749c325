#!/usr/bin/env python3
"""Checks what the shared library offers a host.

usage: check_exports.py <libKxLib.so> <kxlib.h> <kxlib_exports.txt>

- every listed function is a defined, exported function of the library;
- the library exports nothing else of its own (toolchain and linker symbols
  such as _init/_fini are ignored);
- the public header declares exactly the listed functions.
"""
import re
import subprocess
import sys

TOOLCHAIN_NAMES = {"_init", "_fini", "_edata", "_end", "__bss_start", "_ITM_registerTMCloneTable",
                   "_ITM_deregisterTMCloneTable", "__gmon_start__"}
TOOLCHAIN_PREFIXES = ("__asan", "__ubsan", "__lsan", "__sanitizer")


def exported_symbols(library):
    out = subprocess.run(["nm", "-D", "--defined-only", "--format=posix", library],
                         check=True, capture_output=True, text=True).stdout
    symbols = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2:
            continue
        name = parts[0].split("@")[0]
        symbols[name] = parts[1]
    return symbols


def declared_functions(header):
    text = open(header, encoding="utf-8").read()
    return re.findall(r"^KXLIB_EXPORT\s[^;]*?\b(kxlib_\w+)\s*\(", text, re.MULTILINE | re.DOTALL)


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    library, header, listing = sys.argv[1:]
    expected = [l.strip() for l in open(listing, encoding="utf-8")
                if l.strip() and not l.startswith("#")]
    errors = []
    if len(expected) != len(set(expected)):
        errors.append("the list names a function twice")

    symbols = exported_symbols(library)
    for name in expected:
        kind = symbols.get(name)
        if kind is None:
            errors.append("not exported: " + name)
        elif kind not in ("T", "t", "W"):
            errors.append("exported but not a function: %s (%s)" % (name, kind))
    for name, kind in sorted(symbols.items()):
        if name in expected or name in TOOLCHAIN_NAMES or name.startswith(TOOLCHAIN_PREFIXES):
            continue
        errors.append("exported but not part of the interface: %s (%s)" % (name, kind))

    declared = declared_functions(header)
    if len(declared) != len(set(declared)):
        errors.append("the header declares a function twice")
    for name in sorted(set(expected) - set(declared)):
        errors.append("not declared in the header: " + name)
    for name in sorted(set(declared) - set(expected)):
        errors.append("declared in the header but not listed: " + name)

    for e in errors:
        print(e)
    print("%d listed, %d exported, %d declared, %d problems"
          % (len(expected), len(symbols), len(declared), len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())

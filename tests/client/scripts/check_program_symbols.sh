#!/usr/bin/env bash
# The desktop program reaches the library only through its exported kxlib_
# functions: of the program's undefined dynamic symbols, those that
# libKxLib.so defines must all be kxlib_ functions (and the binding must
# import every one of them).
# Usage: check_program_symbols.sh <KxLibClient executable> <libKxLib.so>
set -euo pipefail
program=$1
library=$2
names() { awk '{print $NF}' | sed 's/@.*//' | sort -u; }
undefined=$(nm -D --undefined-only "$program" | names)
defined=$(nm -D --defined-only "$library" | names)
shared=$(comm -12 <(echo "$undefined") <(echo "$defined"))
foreign=$(echo "$shared" | grep -v '^kxlib_' || true)
if [ -n "$foreign" ]; then
  echo "KxLibClient uses library symbols other than kxlib_ functions:" >&2
  echo "$foreign" >&2
  exit 1
fi
exported=$(echo "$defined" | grep -c '^kxlib_' || true)
imported=$(echo "$shared" | grep -c '^kxlib_' || true)
if [ "$exported" -ne 130 ] || [ "$imported" -ne "$exported" ]; then
  echo "expected all 130 exported kxlib_ functions imported; library exports $exported, program imports $imported" >&2
  exit 1
fi
echo "KxLibClient imports $imported kxlib_ functions and nothing else of libKxLib.so"

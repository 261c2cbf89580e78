#!/bin/sh
# scripts/check-includes on small trees: it passes a tree whose includes point the right way and
# fails each include that crosses a boundary the wrong way, naming the file and line.
set -u
check=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

tree() {  # tree FILE LINE: a fresh tree with the one include line in FILE
  rm -rf "$tmp/t" && mkdir -p "$tmp/t/pack" "$tmp/t/runtime" "$tmp/t/app" "$tmp/t/tools/lwpack"
  printf '#include "pack/jc_format.h"\n' > "$tmp/t/app/ok.cpp"
  printf '%s\n' "$2" > "$tmp/t/$1"
}
expect() {  # expect RESULT FILE LINE
  tree "$2" "$3"
  out=$("$check" "$tmp/t" 2>&1); rc=$?
  if [ "$1" = fail ] && { [ $rc -eq 0 ] || ! echo "$out" | grep -q "^$2:1:"; }; then
    echo "not caught: $2: $3"; failures=$((failures + 1))
  fi
  if [ "$1" = pass ] && [ $rc -ne 0 ]; then
    echo "refused: $2: $3 ($out)"; failures=$((failures + 1))
  fi
}

expect pass pack/a.cpp '#include "pack/jc_format.h"'
expect pass runtime/a.cpp '#include "pack/decimal.h"'
expect pass app/a.cpp '#include "runtime/text.h"'
expect pass runtime/win32_a.cpp '#include <windows.h>'
expect pass tools/lwpack/a.cpp '#include "tools/lwpack/commands.h"'
expect fail pack/block_decoder.cpp '#include "app/messages.h"'
expect fail pack/a.h '#include "runtime/text.h"'
expect fail pack/host_a.cpp '  #  include "tests/host/jc_stream.h"'
expect fail pack/a.cpp '#include <windows.h>'
expect fail runtime/a.cpp '#include "app/installer_state.h"'
expect fail app/a.cpp '#include "tests/host/jc_reference.h"'
expect fail tools/lwpack/a.cpp '#include "runtime/text.h"'
[ $failures -eq 0 ] && echo "check-includes catches every wrong include of the table"
exit $((failures != 0))

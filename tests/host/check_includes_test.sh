#!/bin/sh
# scripts/check-includes on small trees: it passes a tree whose includes point the right way and
# fails each include that crosses a boundary the wrong way, naming the file and line.
set -u
check=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

tree() {  # tree FILE LINE: a fresh tree with the one include line in FILE
  rm -rf "$tmp/t" && mkdir -p "$tmp/t/pack/encode" "$tmp/t/runtime" "$tmp/t/tools/lwpack"
  for layer in program transaction purebasic install removal pages startup; do
    mkdir -p "$tmp/t/app/$layer"
  done
  printf '#include "pack/jc_format.h"\n' > "$tmp/t/app/program/ok.cpp"
  mkdir -p "$tmp/t/$(dirname "$1")"
  printf '%s\n' "$2" > "$tmp/t/$1"
}
expect() {  # expect RESULT FILE LINE
  tree "$2" "$3"
  out=$("$check" "$tmp/t" 2>&1); rc=$?
  if [ "$1" = fail ] && { [ $rc -eq 0 ] || ! echo "$out" | grep -q "^$2:1:\|^$(dirname "$2")/ "; }; then
    echo "not caught: $2: $3"; failures=$((failures + 1))
  fi
  if [ "$1" = pass ] && [ $rc -ne 0 ]; then
    echo "refused: $2: $3 ($out)"; failures=$((failures + 1))
  fi
}

expect pass pack/a.cpp '#include "pack/jc_format.h"'
expect pass runtime/a.cpp '#include "pack/decimal.h"'
expect pass app/install/a.cpp '#include "runtime/text.h"'
expect pass app/program/a.h '#include "app/program/messages.h"'
expect pass app/transaction/a.cpp '#include "app/program/run_log.h"'
expect pass app/removal/a.cpp '#include "app/install/install_record.h"'
expect pass app/startup/a.cpp '#include "app/pages/folder_page.h"'
expect pass pack/encode/a.cpp '#include "pack/jc_format.h"'
expect pass tools/lwpack/a.cpp '#include "pack/encode/pack_writer.h"'
expect pass runtime/win32_a.cpp '#include <windows.h>'
expect pass tools/lwpack/a.cpp '#include "tools/lwpack/commands.h"'
expect fail pack/block_decoder.cpp '#include "app/program/messages.h"'
expect fail pack/a.h '#include "runtime/text.h"'
expect fail pack/host_a.cpp '  #  include "tests/host/jc_stream.h"'
expect fail pack/a.cpp '#include <windows.h>'
expect fail runtime/a.cpp '#include "app/program/installer_state.h"'
expect fail app/install/a.cpp '#include "tests/host/jc_reference.h"'
expect fail pack/a.cpp '#include "pack/encode/block_encoder.h"'
expect fail app/program/a.cpp '#include "app/transaction/journal.h"'
expect fail app/transaction/win32_a.cpp '#include "app/install/installation_run.h"'
expect fail app/purebasic/a.h '#include "app/install/install_record.h"'
expect fail app/install/a.cpp '#include "app/removal/removal_plan.h"'
expect fail app/removal/a.cpp '#include "app/pages/uninstall_page.h"'
expect fail app/pages/a.cpp '#include "app/startup/startup.h"'
expect fail app/a.cpp '#include "runtime/text.h"'
expect fail app/misc/a.cpp '#include "runtime/text.h"'
expect pass tools/lwpack/a.cpp '#include "app/transaction/transaction.h"'
expect fail tools/lwpack/a.cpp '#include "app/install/installation_run.h"'
expect fail tools/lwpack/a.cpp '#include "app/program/messages.h"'
[ $failures -eq 0 ] && echo "check-includes catches every wrong include of the table"
exit $((failures != 0))

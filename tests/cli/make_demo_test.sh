#!/usr/bin/env bash
# `make demo` builds the demo again only when its source is newer, so that the bookmark a run
# saves in it is there on the next run. Looked at with `make -n`, which runs nothing.
# Usage: make_demo_test.sh SOURCE_DIR
set -uo pipefail
source=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/cli_harness.sh
source "$here/../support/cli_harness.sh"
planned() { make -s -n -C "$source" BUILD="$work/build" demo 2>&1; }

mkdir -p "$work/build/demo"
touch -d '2000-01-01' "$work/build/demo/PANTALLA.DAT"
plan=$(planned)
grep -qF "zine build examples/demo/demo.txt $work/build/demo" <<<"$plan" ||
  fail "a demo older than its source is not built again: $plan"
touch "$work/build/demo/PANTALLA.DAT"
plan=$(planned)
! grep -qF "rm -rf $work/build/demo" <<<"$plan" || fail "a demo newer than its source is rebuilt"
grep -qF "cd $work/build/demo && ../lector" <<<"$plan" || fail "the demo is not opened: $plan"
# Only what the demo needs is built: the reader and zine, not the tests.
grep -qE "cmake --build $work/build .*--target lector zine$" <<<"$plan" ||
  fail "make demo does not build lector and zine alone: $plan"
! grep -qE "cmake --build $work/build -j [0-9]+$" <<<"$plan" || fail "make demo builds everything"

finish "make demo"

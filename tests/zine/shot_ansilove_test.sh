#!/usr/bin/env bash
# `zine shot --format ans` as an art viewer written by others draws it: ansilove, told to take
# its sizes from the SAUCE record, must draw the same 720 x 400 picture as `zine shot`'s PNG but
# for the glyphs its font draws differently (a few tenths of a percent of the pixels).
# Usage: shot_ansilove_test.sh ZINE
PROGRAM=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/cli_harness.sh
source "$here/../support/cli_harness.sh"
zine=$program

command -v ansilove >/dev/null || { echo "this test needs ansilove (apt-get install ansilove)" >&2; exit 1; }
command -v node >/dev/null || { echo "this test needs node (apt-get install nodejs)" >&2; exit 1; }

"$zine" build "$here/../../examples/demo/demo.txt" demo >/dev/null || { echo "no demo" >&2; exit 1; }

# The glyphs of the two fonts differ in accented letters and a few signs: 0.3% at most on the
# demo's screens, where a lost or added row changes the size and a shifted one far more.
most=0.5
for screen in "--page 3" "--contents" "--help-panel" "--opening"; do
  name=${screen#--}
  name=${name// /-}
  # shellcheck disable=SC2086 # the screen's option and its value are two words
  run 0 shot demo $screen -o "$name.ans"
  # shellcheck disable=SC2086
  run 0 shot demo $screen -o "$name.png"
  ansilove -q -S -o "$name.viewer.png" "$name.ans" >/dev/null 2>err.txt ||
    { fail "ansilove could not read $name.ans: $(cat err.txt)"; continue; }
  measured=$(node "$here/compare_pictures.mjs" "$name.viewer.png" "$name.png" "$most")
  status=$?
  echo "$screen: $measured"
  [ "$status" -eq 0 ] || fail "$screen: ansilove's picture is not zine shot's ($measured)"
done

finish "zine shot's ANSI art in ansilove"

#!/usr/bin/env bash
# bench/figures.py: a run's JSON becomes docs/figures.md, a table per family with its counters.
# Usage: figures_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
cat >"$work/run.json" <<'JSON'
{"context": {"date": "2027-01-04T10:00:00", "num_cpus": 4},
 "benchmarks": [
  {"name": "demo/xterm/page turn", "run_type": "iteration", "iterations": 10, "real_time": 363940.5,
   "cpu_time": 363530.7, "time_unit": "ns", "bytes": 955.2, "vs_less": 0.6908},
  {"name": "demo/screen/go-to", "run_type": "iteration", "iterations": 10, "real_time": 12.5,
   "cpu_time": 12.25, "time_unit": "ns", "bytes": 80, "bound": 79},
  {"name": "BM_RenderFrame", "run_type": "iteration", "iterations": 3, "real_time": 376.1,
   "cpu_time": 352.9, "time_unit": "us"}]}
JSON
printf '%s\n' "shelf export, 20 issues: 120 ms (best of 3)" \
  'zine search, 1000 issues, "disquete": zine 0.1 s, grep -ri 0.7 s, rg -i 0.1 s' >"$work/lines.txt"
python3 "$source_dir/bench/figures.py" "$work/run.json" "$work/lines.txt" >"$work/figures.md"
expect() { grep -qxF -- "$1" "$work/figures.md" || fail "no line '$1' in: $(cat "$work/figures.md")"; }
expect "## demo"
expect "| benchmark | real | CPU | bytes | vs_less | bound |"
expect "| demo/xterm/page turn | 363,940 ns | 363,531 ns | 955 | 0.691 |  |"
expect "| demo/screen/go-to | 12.5 ns | 12.2 ns | 80 |  | 79 |"
expect "| BM_RenderFrame | 376 us | 353 us |"
expect "- shelf export, 20 issues: 120 ms (best of 3)"
expect "## zine search beside grep and rg"
expect '- zine search, 1000 issues, "disquete": zine 0.1 s, grep -ri 0.7 s, rg -i 0.1 s'
[ "$(grep -c 'zine search, 1000' "$work/figures.md")" = 1 ] || fail "the search line is not in one section"
grep -qF "4 CPUs, 2027-01-04T10:00:00" "$work/figures.md" || fail "the run's machine and date are missing"
echo "figures: ok"

#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build at once for a set time, each from its seeds in
# tests/fuzz/corpus/NAME (read only: what a run finds goes into BUILD/fuzz/corpus/NAME), and
# fails if any target finds a crash, a leak, a hang or a failed check. Findings are kept in
# BUILD/fuzz/findings/NAME-*, each target's output in BUILD/fuzz/NAME.log.
# Usage: run.sh BUILD SECONDS
set -uo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 BUILD SECONDS" >&2
  exit 2
fi
build=$(realpath "$1")
seconds=$2
seeds=$(cd "$(dirname "$0")" && pwd)/corpus
out="$build/fuzz"
mkdir -p "$out/findings"

shopt -s nullglob
targets=("$build"/*_fuzz)
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "fuzz: no targets in $build" >&2
  exit 1
fi
declare -A pids
for target in "${targets[@]}"; do
  name=$(basename "$target" _fuzz)
  mkdir -p "$out/corpus/$name" "$seeds/$name"
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/findings/$name-" "$out/corpus/$name" "$seeds/$name" \
    >"$out/$name.log" 2>&1 &
  pids[$name]=$!
done

failed=0
for name in "${!pids[@]}"; do
  if wait "${pids[$name]}"; then status=ok; else status=FAILED; failed=1; fi
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$out/$name.log" | grep -o '[0-9]*$')
  coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$out/$name.log" | tail -n 1)
  printf '%-16s %-6s %10s runs  %s\n' "$name" "$status" "${runs:-?}" "$coverage"
  if [[ $status != ok ]]; then
    grep -E 'fuzz check failed|ERROR|SUMMARY|artifact' "$out/$name.log" | head -n 8 | sed 's/^/    /'
  fi
done
exit $failed

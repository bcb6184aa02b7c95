#!/usr/bin/env bash
# zine search over a shelf of 1,000 issues of 5 to 500 pages, beside grep -ri and rg -i over the
# same issues as zine export text writes them: a word on about one line in ten, and a word on a
# dozen lines of the whole shelf. Each is run once to warm the caches, then timed five times;
# the median is reported. The shelf is built once (zine build on generated sources) and kept
# under the build folder. Reports; never fails on a figure.
# Usage: search_shelf_bench.sh ZINE BUILD_DIR
set -euo pipefail
zine=$(realpath "$1")
cache=$(realpath "$2")/search-shelf-1000
issues=1000 runs=5
export LC_ALL=C.UTF-8

# The shelf and its text, written where a run before has not left them whole.
make_shelf() {
  rm -rf "$cache" && mkdir -p "$cache/sources" "$cache/shelf" "$cache/text"
  python3 - "$cache/sources" "$issues" <<'PY'
import random, sys
folder, issues = sys.argv[1], int(sys.argv[2])
rng = random.Random(28)
words = ("el la de que y en los del se las por un una con no su para es al lo como más pero "
         "sus le ya o este sí porque esta entre cuando muy sin sobre también me hasta hay donde "
         "quien desde todo nos durante todos uno les ni contra otros ese eso ante ellos e esto "
         "mí antes algunos qué unos yo otro otras otra él tanto esa estos mucho quienes nada "
         "muchos cual poco ella estar estas algunas algo nosotros pantalla teclado programa "
         "música juego memoria página número revista lector redacción código trucos sonido "
         "tarjeta gráficos módem ratón impresora carta otoño invierno noche mañana").split()
pool = []
for k in range(4000):
    line = " "
    while True:
        word = rng.choice(words)
        if len(line) + 1 + len(word) > 64:
            break
        line += " " + word
    if k % 10 == 0:
        line += " disquete"
    pool.append(line)
rare = {rng.randrange(issues) for _ in range(12)}
for n in range(1, issues + 1):
    pages = 5 + (n * 7919) % 496
    out = [f"@issue Revista {n}"]
    for page in range(pages):
        if page % 25 == 0:
            out += [f"@entry Sección {page // 25 + 1}", "@author La redacción",
                    "@description Lo de siempre, y algo más"]
        lines = [rng.choice(pool) for _ in range(21)]
        if n - 1 in rare and page == pages // 2:
            lines[10] = "  y al fondo, un tarro de mermelada de zarzamora"
        out += lines
    with open(f"{folder}/revista-{n}.txt", "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
PY
  for n in $(seq 1 "$issues"); do
    "$zine" build "$cache/sources/revista-$n.txt" "$cache/shelf/revista-$n" >/dev/null
    "$zine" export text "$cache/shelf/revista-$n" -o "$cache/text/revista-$n.txt"
  done
  rm -rf "$cache/sources"
  touch "$cache/whole"
}
[[ -f $cache/whole ]] || make_shelf

# The median of the runs' seconds; each run's output through a pipe, as grep and rg stop at the
# first match when it goes to /dev/null.
median() {
  local times=()
  "$@" | cat >/dev/null || [[ $? == 1 ]]
  for _ in $(seq 1 $runs); do
    local start end
    start=$(date +%s%N)
    "$@" | cat >/dev/null || [[ $? == 1 ]]
    end=$(date +%s%N)
    times+=($(((end - start) / 1000000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p" |
    awk '{printf "%.3f s", $1 / 1000}'
}
have_rg=yes
command -v rg >/dev/null || have_rg=
pages_mb=$(du -sm --apparent-size "$cache/shelf" | cut -f1)
text_mb=$(du -sm --apparent-size "$cache/text" | cut -f1)
for word in disquete zarzamora; do
  line="zine search, $issues issues ($pages_mb MB of pages, $text_mb MB as text), \"$word\""
  line+=" ($("$zine" search -i "$word" "$cache/shelf" | wc -l) lines; grep finds"
  line+=" $(grep -ri "$word" "$cache/text" | wc -l)): zine $(median "$zine" search -i "$word" "$cache/shelf"),"
  line+=" zine -j1 $(median "$zine" search -j1 -i "$word" "$cache/shelf"),"
  line+=" grep -ri $(median grep -ri "$word" "$cache/text")"
  if [[ -n $have_rg ]]; then
    line+=", rg -i $(median rg -i "$word" "$cache/text"), rg -i -j1 $(median rg -j1 -i "$word" "$cache/text")"
  else
    line+=", rg skipped (no ripgrep: bash packages/install bench)"
  fi
  echo "$line; median of $runs on $(nproc) cores"
done

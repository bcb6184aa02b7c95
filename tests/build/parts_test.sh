#!/usr/bin/env bash
# The build on a machine with nothing but the compiler, every optional package hidden from CMake:
# the reader configures, builds and installs alone, and the summary says what is left out and
# why. With LECTOR_REQUIRE_ALL the same absence is a configure error that names what is missing.
# Usage: parts_test.sh SOURCE VERSION GENERATOR
set -uo pipefail

if [[ $# -ne 3 ]]; then
  echo "usage: $0 SOURCE VERSION GENERATOR" >&2
  exit 2
fi
source=$(realpath "$1")
version=$2
generator=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/cli_harness.sh
source "$here/../support/cli_harness.sh"

# What the machine lacks: the packages CMake finds, and the font, which is a file.
hidden=(-DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON
        -DCMAKE_DISABLE_FIND_PACKAGE_Freetype=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
        -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_LibArchive=ON
        "-DLECTOR_VGA_FONT=$work/none/Px_IBM_VGA9.ttf" "-DLECTOR_WEB_FONT_LICENCE=$work/none/copyright")
configure() {
  local build=$1
  shift
  cmake -S "$source" -B "$build" -G "$generator" -DLECTOR_WERROR=ON "$@" >"$build.log" 2>&1
}

# ===== the reader alone =====
build="$work/bare"
if ! configure "$build" "${hidden[@]}"; then
  fail "configure with nothing optional: $(tail -n 20 "$build.log")"
else
  summary=$(sed -n '/^-- Built:/,$p' "$build.log")
  for line in \
    " * lector, the reader" \
    " * zine, the keeper's toolbox: missing CLI11 (libcli11-dev)" \
    " * pictures, zine shot and zine export html: missing zine, libpng (libpng-dev), FreeType (libfreetype-dev), /usr/share/fonts/pc/Px_IBM_VGA9.ttf (fonts-pc)" \
    " * archives, issues read in archives (zip, lzh, rar, 7z...): missing libarchive (libarchive-dev)" \
    " * tests, ctest's suites: missing GoogleTest (libgtest-dev, libgmock-dev)" \
    " * bench, the benchmarks (make bench): missing zine, Google Benchmark (libbenchmark-dev)"; do
    grep -qxF -- "$line" <<<"$summary" || fail "the summary lacks '$line':"$'\n'"$summary"
  done
  if ! cmake --build "$build" -j 2 >"$work/build.log" 2>&1; then
    fail "build: $(tail -n 20 "$work/build.log")"
  else
    [[ $("$build/lector" --version) == "lector $version" ]] || fail "lector --version"
    # Without libarchive a folder is still read (the reader goes on to ask for a terminal), and
    # an archive is refused saying why.
    mkdir -p "$work/issue" && : >"$work/issue/VARIAS.DAT" && : >"$work/issue.zip"
    "$build/lector" "$work/issue" </dev/null >/dev/null 2>"$work/folder.err"
    [[ $? == 1 && $(cat "$work/folder.err") == "lector: standard input and output must be a terminal" ]] ||
      fail "the reader without libarchive does not take a folder: $(cat "$work/folder.err")"
    "$build/lector" "$work/issue.zip" </dev/null >/dev/null 2>"$work/archive.err"
    [[ $? == 2 ]] && grep -qF "built without libarchive, so it reads no archive" "$work/archive.err" ||
      fail "the reader without libarchive does not refuse an archive: $(cat "$work/archive.err")"
    [[ ! -e $build/zine ]] || fail "zine built without CLI11"
    prefix="$work/prefix"
    cmake --install "$build" --prefix "$prefix" --strip >"$work/install.log" 2>&1 ||
      fail "install: $(cat "$work/install.log")"
    for file in bin/lector share/man/man1/lector.1.gz share/doc/lector/copyright; do
      [[ -f $prefix/$file ]] || fail "not installed: $file"
    done
    for file in bin/zine share/man/man1/zine.1.gz share/lector; do
      [[ ! -e $prefix/$file ]] || fail "installed, though zine is left out: $file"
    done
    grep -q "Files: fonts-pc" "$prefix/share/doc/lector/copyright" &&
      fail "the copyright file names the font, which nothing installed holds"
  fi
fi

# ===== the tests without zine: only those of what is built are registered =====
build="$work/no-zine"
if ! configure "$build" -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON; then
  fail "configure without CLI11: $(tail -n 20 "$build.log")"
else
  # (unbuilt, the GoogleTest programs stand as one NAME_NOT_BUILT test each)
  registered=$(ctest --test-dir "$build" -N 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: //p' |
    grep -v '_NOT_BUILT$' | sort | tr '\n' ' ')
  expected="bench_figures build_parts lector_cli packages "
  if command -v node >/dev/null || command -v nodejs >/dev/null; then
    expected+="web_file_names "
  fi
  [[ $registered == "$expected" ]] ||
    fail "without zine the tests registered are: $registered"
fi

# ===== LECTOR_REQUIRE_ALL: each missing piece, alone, is an error naming it =====
# hidden option | what the error names
cases=(
  "-DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON|zine cannot be built: missing CLI11 (libcli11-dev)"
  "-DLECTOR_ZINE=OFF|zine cannot be built: LECTOR_ZINE is OFF"
  "-DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON|pictures cannot be built: missing libpng (libpng-dev)"
  "-DCMAKE_DISABLE_FIND_PACKAGE_Freetype=ON|pictures cannot be built: missing FreeType (libfreetype-dev)"
  "-DLECTOR_VGA_FONT=$work/none/Px_IBM_VGA9.ttf|pictures cannot be built: missing /usr/share/fonts/pc/Px_IBM_VGA9.ttf (fonts-pc)"
  "-DLECTOR_STEMMER_INCLUDE=$work/none|pictures cannot be built: missing libstemmer (libstemmer-dev)"
  "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON|tests cannot be built: missing GoogleTest (libgtest-dev, libgmock-dev)"
  "-DBUILD_TESTING=OFF|tests cannot be built: BUILD_TESTING is OFF"
  "-DCMAKE_DISABLE_FIND_PACKAGE_LibArchive=ON|archives cannot be built: missing libarchive (libarchive-dev)"
)
n=0
for case in "${cases[@]}"; do
  option=${case%%|*} message=${case#*|}
  build="$work/require-$((++n))"
  if configure "$build" -DLECTOR_REQUIRE_ALL=ON "$option"; then
    fail "LECTOR_REQUIRE_ALL configured with $option"
  else
    tr -s ' \n' ' ' <"$build.log" | grep -qF "LECTOR_REQUIRE_ALL is ON but $message" ||
      fail "with $option the error is not '$message': $(tail -n 8 "$build.log")"
  fi
done

finish "build parts"

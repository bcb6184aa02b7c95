#!/usr/bin/env bash
# A fresh machine: a bare Debian 12 root (debootstrap minbase with only g++, cmake, make, git,
# tmux, python3, file, dpkg-dev and man-db), a clone of this checkout's HEAD in it, and README's
# two commands as a newcomer types them: `make demo` in a tmux pane until the opening shows, Esc
# back to the shell, then `make test`. Prints how long each took and the packages it installed.
# Skips (one line, status 0) where this machine cannot make such a root; fails on anything else.
#
# Usage: fresh_check.sh
# JOBS is passed on to both commands when set (their default is every core).
# LECTOR_FRESH_CACHE (default /var/cache/lector-fresh) keeps the debootstrapped base as a
# tarball, made again when a week old, and the last run's logs; LECTOR_FRESH_KEEP=1 keeps the
# root (unmounted) for a look afterwards.
set -euo pipefail

SUITE=bookworm
VARIANT=minbase
# What the newcomer's machine has; ca-certificates so that it can reach https registries at all.
INCLUDE=g++,cmake,make,git,tmux,python3,file,dpkg-dev,man-db,ca-certificates
CACHE=${LECTOR_FRESH_CACHE:-/var/cache/lector-fresh}
DEBOOTSTRAP_MINUTES=20
DEMO_MINUTES=25
TEST_MINUTES=50

say() { echo "fresh-check: $*"; }
skip() {
  say "skipped: $*"
  exit 0
}
die() {
  say "FAIL: $*" >&2
  exit 1
}

[[ $(id -u) == 0 ]] || skip "needs root to debootstrap, chroot and mount"

HERE=$(cd "$(dirname "$0")" && pwd)
REPO=$(git -C "$HERE" rev-parse --show-toplevel)
HEAD=$(git -C "$REPO" rev-parse HEAD)

# A private mount namespace: whatever happens to this script, its mounts never show outside.
if [[ -z ${LECTOR_FRESH_NAMESPACE:-} ]] && unshare --mount --propagation private true 2>/dev/null; then
  LECTOR_FRESH_NAMESPACE=1 exec unshare --mount --propagation private bash "$HERE/${0##*/}" "$@"
fi

if ! command -v debootstrap >/dev/null; then
  { apt-get install -y -q debootstrap || { apt-get update -q && apt-get install -y -q debootstrap; }; } \
    >/dev/null 2>&1 || skip "debootstrap is missing and cannot be installed"
fi

mkdir -p "$CACHE"
# The roots of runs killed outright (no run lasts a day); never one with a mount left in it.
while read -r stale; do
  grep -qF " $stale/" /proc/self/mountinfo || rm -rf --one-file-system "$stale"
done < <(find /var/tmp -maxdepth 1 -name 'lector-fresh.*' -mmin +1440)
WORK=$(mktemp -d /var/tmp/lector-fresh.XXXXXX)
ROOT=$WORK/root
LOGS=$CACHE/last-run
MOUNTS=()
JOB=

# Everything that runs in the root was started here: end it by its id.
end_root_processes() {
  local signal dir pid link found
  for signal in TERM KILL; do
    found=
    for dir in /proc/[0-9]*; do
      pid=${dir#/proc/}
      link=$(readlink "$dir/root" 2>/dev/null) || continue
      [[ $link == "$ROOT" ]] && kill "-$signal" "$pid" 2>/dev/null && found=1
    done
    [[ -n $found ]] || return 0
    sleep 1
  done
}
mounted_under_root() { awk -v root="$ROOT" '$5 == root || index($5, root "/") == 1' /proc/self/mountinfo; }
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  set +e
  # timeout hands the signal on to the command it runs.
  [[ -n $JOB ]] && kill -TERM "$JOB" 2>/dev/null && wait "$JOB"
  if [[ -d $ROOT ]]; then
    end_root_processes
    local i
    for ((i = ${#MOUNTS[@]} - 1; i >= 0; i--)); do
      umount "${MOUNTS[i]}" 2>/dev/null || umount -l "${MOUNTS[i]}"
    done
    # Any a killed debootstrap left, the deepest first.
    mounted_under_root | awk '{ print $5 }' | sort -r | while read -r target; do umount -l "$target"; done
  fi
  if [[ -n $(mounted_under_root) ]]; then
    say "FAIL: mounts are left under $ROOT; it is not removed:" >&2
    mounted_under_root >&2
    exit 1
  fi
  if [[ ${LECTOR_FRESH_KEEP:-} == 1 ]]; then
    say "the root is kept in $ROOT"
  else
    rm -rf --one-file-system "$WORK"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

mkdir "$WORK/probe"
mount -t tmpfs probe "$WORK/probe" 2>/dev/null || skip "this machine does not let us mount"
umount "$WORK/probe"
rmdir "$WORK/probe"
free_gb=$(df --output=avail -B1G "$WORK" "$CACHE" | tail -n +2 | sort -n | head -1)
((free_gb >= 15)) || skip "${free_gb} GB free under /var; the root needs about 15"

seconds_since() { echo $(($(date +%s) - $1)); }

# ===== The base: exactly what debootstrap makes, kept as a tarball for a week =====
# The mirror this machine's apt uses for the suite.
MIRROR=$(apt-get indextargets --format '$(RELEASE) $(REPO_URI)' 'Identifier: Packages' 2>/dev/null |
  awk -v suite="$SUITE" '$1 == suite { print $2; exit }')
[[ -n $MIRROR ]] || skip "this machine's apt has no mirror for $SUITE to build the root from"
# debootstrap fetches with wget, which knows only the environment's proxy.
apt_proxy=$(apt-config shell proxy Acquire::http::Proxy | sed -n "s/^proxy='\(.*\)'$/\1/p")
if [[ -n $apt_proxy && $apt_proxy != DIRECT && -z ${http_proxy:-} ]]; then
  export http_proxy=$apt_proxy
fi

key=$(echo "$SUITE $VARIANT $INCLUDE $MIRROR" | sha256sum | cut -c1-12)
if command -v zstd >/dev/null; then
  BASE=$CACHE/$SUITE-$VARIANT-$key.tar.zst COMPRESS="zstd -q -T0"
else
  BASE=$CACHE/$SUITE-$VARIANT-$key.tar.gz COMPRESS="gzip -1"
fi
exec 9>"$CACHE/lock"
flock 9
if [[ -f $BASE && -n $(find "$BASE" -mtime -7) ]]; then
  mkdir "$ROOT"
  $COMPRESS -dc "$BASE" | tar -xpf - --numeric-owner --xattrs --xattrs-include='*' -C "$ROOT" ||
    die "cannot unpack $BASE"
  say "base root from $BASE"
else
  started=$(date +%s)
  timeout "${DEBOOTSTRAP_MINUTES}m" debootstrap --variant="$VARIANT" --include="$INCLUDE" \
    "$SUITE" "$ROOT" "$MIRROR" >"$WORK/debootstrap.log" 2>&1 &
  # In the background, so that a signal to this script is taken at once, not when it ends.
  JOB=$!
  job_status=0
  wait "$JOB" || job_status=$?
  JOB=
  if ((job_status != 0)); then
    tail -n 30 "$WORK/debootstrap.log" >&2
    ((job_status != 124)) || die "debootstrap took more than $DEBOOTSTRAP_MINUTES minutes"
    die "debootstrap $SUITE from $MIRROR failed (the lines above)"
  fi
  tar -cpf - --numeric-owner --xattrs --xattrs-include='*' -C "$ROOT" . | $COMPRESS >"$BASE.new" ||
    die "cannot write $BASE.new"
  mv "$BASE.new" "$BASE"
  find "$CACHE" -maxdepth 1 -name "$SUITE-*.tar.*" ! -name "${BASE##*/}" -delete
  say "base root made by debootstrap in $(seconds_since "$started") s, kept in $BASE"
fi
flock -u 9
exec 9>&-

# ===== The network of this machine, as any machine on it has it =====
rm -f "$ROOT/etc/resolv.conf" "$ROOT/etc/hosts"
cp -L /etc/resolv.conf "$ROOT/etc/resolv.conf"
cp -L /etc/hosts "$ROOT/etc/hosts"
# The same apt sources, in place of debootstrap's one line; only those the root can verify.
rm -f "$ROOT/etc/apt/sources.list"
copied_sources=0
for source in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [[ -f $source ]] && grep -qE '^[[:space:]]*[^#[:space:]]' "$source" || continue
  keyrings=$(sed -n -E 's/.*[Ss]igned-[Bb]y[:=][[:space:]]*([^] ]+).*/\1/p' "$source")
  for keyring in $keyrings; do
    [[ -f $ROOT/$keyring ]] || { say "not used: $source (its key $keyring is not in a fresh root)"; continue 2; }
  done
  cp "$source" "$ROOT$source"
  copied_sources=$((copied_sources + 1))
done
((copied_sources > 0)) || echo "deb $MIRROR $SUITE main" >"$ROOT/etc/apt/sources.list"
# Proxies and the check of the release files' dates, as this machine's apt has them.
apt-config dump | grep -E '^Acquire::([a-z]+::)?(Proxy|Check-Valid-Until|Check-Date)' \
  >"$ROOT/etc/apt/apt.conf.d/00host-network" || true
# Certificate authorities this network's https needs, beside Debian's own.
if compgen -G '/usr/local/share/ca-certificates/*' >/dev/null; then
  cp -r /usr/local/share/ca-certificates/. "$ROOT/usr/local/share/ca-certificates/"
  chroot "$ROOT" update-ca-certificates >/dev/null 2>&1 || die "update-ca-certificates failed in the root"
fi
# npm's registry, proxies and certificates, as this machine's npm has them.
if command -v npm >/dev/null; then
  for setting in registry cafile proxy https-proxy noproxy strict-ssl; do
    value=$(npm config get "$setting" 2>/dev/null) || continue
    [[ -n $value && $value != null && $value != undefined ]] || continue
    if [[ $setting == cafile && ! -f $ROOT$value ]]; then
      mkdir -p "$ROOT$(dirname "$value")"
      cp "$value" "$ROOT$value"
    fi
    echo "$setting=$value" >>"$ROOT/root/.npmrc"
  done
fi

# ===== The root's file systems =====
mount_in_root() { # target, mount arguments
  local target=$ROOT$1
  shift
  mount "$@" "$target" || return 1
  MOUNTS+=("$target")
}
mount_in_root /proc -t proc proc || die "cannot mount proc in the root"
mount_in_root /sys -t sysfs sysfs || mount_in_root /sys --bind /sys || die "cannot mount sys in the root"
mount_in_root /dev --bind /dev || die "cannot mount dev in the root"
# Terminals of its own for tmux; /dev/ptmx finds them beside it.
mount_in_root /dev/pts -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts ||
  mount_in_root /dev/pts --bind /dev/pts || die "cannot mount dev/pts in the root"
mount_in_root /dev/shm -t tmpfs -o mode=1777,nosuid,nodev shm || die "cannot mount dev/shm in the root"

# A newcomer's login, no more: a terminal type, the proxies of the environment; no locale.
ROOT_ENV=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
  TERM=xterm-256color USER=root LOGNAME=root SHELL=/bin/bash)
for name in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY CI JOBS; do
  [[ -n ${!name:-} ]] && ROOT_ENV+=("$name=${!name}")
done
in_root() { chroot "$ROOT" /usr/bin/env -i "${ROOT_ENV[@]}" "$@"; }
installed() { in_root dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' | awk '$1 == "ii" { print $2 }' | sort; }
report_installed() { # before, after, command
  local added
  added=$(comm -13 "$1" "$2")
  say "$3 installed $(grep -c . <<<"$added") packages:"
  fmt -w 100 <<<"$added" | sed 's/^/    /'
}

# ===== The clone =====
git clone -q --no-hardlinks "$REPO" "$ROOT/root/lector" || die "git clone $REPO failed"
# A detached HEAD is on no branch the clone fetched.
git -C "$ROOT/root/lector" cat-file -e "$HEAD^{commit}" 2>/dev/null ||
  git -C "$REPO" push -q "$ROOT/root/lector" "$HEAD:refs/heads/fresh-check" || die "cannot push $HEAD to the clone"
git -C "$ROOT/root/lector" checkout -q --detach "$HEAD" || die "cannot check out $HEAD"
[[ -z $(git -C "$REPO" status --porcelain --untracked-files=no) ]] ||
  say "note: $REPO has changes not committed; the root has its HEAD $HEAD"
say "clone of $HEAD in the root; the machine has $(installed | wc -l) packages"

rm -rf "$LOGS"
mkdir -p "$LOGS"

# ===== make demo in tmux, as a newcomer sees it =====
ISSUE=$(sed -n 's/^@issue //p' "$ROOT/root/lector/examples/demo/demo.txt" | head -n 1)
[[ -n $ISSUE ]] || die "examples/demo/demo.txt names no issue"
cat >"$ROOT/root/fresh-demo.sh" <<'EOF'
cd /root/lector
stty -g >/root/fresh-stty.before
make demo
status=$?
stty -g >/root/fresh-stty.after
echo "make demo ended with status $status"
echo "$status" >/root/fresh-demo.status
exec sleep 3600
EOF
tm() { in_root tmux -L fresh-check -f /dev/null "$@"; }
pane() { tm capture-pane -p -t demo 2>/dev/null; }
save_pane() { tm capture-pane -p -S - -t demo >"$LOGS/make-demo.pane" 2>/dev/null; }
demo_fail() {
  save_pane
  tail -n 40 "$LOGS/make-demo.pane" >&2
  die "$* (the pane above; all of it in $LOGS/make-demo.pane)"
}
wait_for() { # what, seconds, test command...
  local what=$1 seconds=$2 deadline=$((SECONDS + $2))
  shift 2
  until "$@"; do
    [[ -f $ROOT/root/fresh-demo.status ]] &&
      demo_fail "make demo ended (status $(cat "$ROOT/root/fresh-demo.status")) before the $what"
    ((SECONDS < deadline)) || demo_fail "no $what after $seconds s"
    sleep 0.2
  done
}
pane_has() { pane | grep -qF -- "$1"; }

installed >"$LOGS/packages.start"
started=$(date +%s)
tm start-server \; set -g history-limit 100000 \; \
  new-session -d -s demo -x 80 -y 25 "bash /root/fresh-demo.sh" || die "tmux cannot start in the root"
wait_for "opening screen" $((DEMO_MINUTES * 60)) pane_has "║  $ISSUE  ║"
demo_seconds=$(seconds_since "$started")
tm send-keys -t demo Space
wait_for "contents after a key" 30 pane_has "SUMARIO GENERAL DE CONTENIDOS"
tm send-keys -t demo Escape
deadline=$((SECONDS + 30))
until [[ -f $ROOT/root/fresh-demo.status ]]; do
  ((SECONDS < deadline)) || demo_fail "the reader is still running 30 s after Esc"
  sleep 0.2
done
status=$(cat "$ROOT/root/fresh-demo.status")
[[ $status == 0 ]] || demo_fail "make demo ended with status $status after Esc"
[[ $(tm display -p -t demo '#{alternate_on}#{cursor_flag}') == 01 ]] ||
  demo_fail "the reader left the terminal on its own screen or without a cursor"
cmp -s "$ROOT/root/fresh-stty.before" "$ROOT/root/fresh-stty.after" ||
  demo_fail "the terminal's modes are not as they were before make demo"
save_pane
tm kill-server
installed >"$LOGS/packages.demo"
say "make demo: the opening showed after $demo_seconds s; Esc gave the terminal back"
report_installed "$LOGS/packages.start" "$LOGS/packages.demo" "make demo"

# ===== make test =====
started=$(date +%s)
timeout "${TEST_MINUTES}m" chroot "$ROOT" /usr/bin/env -i "${ROOT_ENV[@]}" \
  bash -c 'cd /root/lector && make test' </dev/null >"$LOGS/make-test.log" 2>&1 &
JOB=$!
job_status=0
wait "$JOB" || job_status=$?
JOB=
if ((job_status != 0)); then
  # ctest pads its lines to the longest test name.
  tail -n 40 "$LOGS/make-test.log" | cut -c1-160 >&2
  ((job_status != 124)) || die "make test took more than $TEST_MINUTES minutes (all it wrote in $LOGS/make-test.log)"
  die "make test failed in the fresh root after $(seconds_since "$started") s (the lines above; all in $LOGS/make-test.log)"
fi
test_seconds=$(seconds_since "$started")
installed >"$LOGS/packages.test"

say "make test: passed in $test_seconds s: $(grep -E 'tests passed' "$LOGS/make-test.log" | tail -n 1)"
sed -n '/The following tests did not run:/,/^$/p' "$LOGS/make-test.log" | sed 's/^/    /'
report_installed "$LOGS/packages.demo" "$LOGS/packages.test" "make test"
say "logs in $LOGS"

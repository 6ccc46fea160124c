#!/usr/bin/env bash
# Builds the Debian packages, installs them as a user would
# (apt install ./zuzu_*.deb), runs zuzu-console and the desktop program as a
# normal user on a private X server, chats, quits, removes the packages and
# checks that nothing is left behind outside that user's home.
#
#   sudo scripts/package-smoke.sh [BUILD_DIR]   (default build/default, built)
#
# Needs root (apt, a throw-away user) and the packages of
# scripts/install-deps.sh; every library the packages depend on must already
# be installed, since nothing is downloaded. It installs zuzu and
# zuzu-server system-wide for about a minute and purges them again; do not
# run it where those packages are in real use. Not run by CI.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"
build="$(cd "${1:-build/default}" && pwd)"
[ "$(id -u)" -eq 0 ] || { echo "run as root" >&2; exit 1; }
[ -f "$build/CPackConfig.cmake" ] || { echo "configure and build $build first" >&2; exit 1; }
if dpkg -s zuzu >/dev/null 2>&1 || dpkg -s zuzu-server >/dev/null 2>&1; then
  echo "zuzu is installed already; this test installs and purges it" >&2
  exit 1
fi

user=zuzusmoke
work="$(mktemp -d /tmp/zuzu-package-smoke.XXXXXX)"
chmod 755 "$work"
out="$work/out"
mkdir -p "$out"
made_user=0
installed=0
cleanup() {
  local status=$?
  if [ "$installed" -eq 1 ]; then apt-get purge -y zuzu zuzu-server >/dev/null 2>&1 || true; fi
  if [ "$made_user" -eq 1 ]; then userdel "$user" 2>/dev/null || true; fi
  if [ "$status" -ne 0 ]; then
    echo "FAILED; logs and screenshots kept in $work" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
step() { echo "== $*"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

step "build and package"
cmake --build "$build" >"$work/build.log" 2>&1 || fail "build; see $work/build.log"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg") \
  >"$work/cpack.log" 2>&1 || fail "cpack; see $work/cpack.log"
deb="$(ls "$work"/pkg/zuzu_*_amd64.deb)"
server_deb="$(ls "$work"/pkg/zuzu-server_*_amd64.deb)"
ls -l "$deb" "$server_deb"
dpkg-deb -f "$deb" Depends

step "install"
# Files that exist before, so the check after removal blames only us.
leftovers() {
  find /usr /etc /opt /var/lib /lib -xdev \( -path /var/lib/dpkg -o -path /var/lib/apt \) -prune \
    -o -iname '*zuzu*' -print 2>/dev/null | sort
}
leftovers >"$work/before.txt"
# Nothing but the two packages may come in: a dependency missing here would
# be fetched from the network.
apt-get install -s --no-install-recommends "$deb" "$server_deb" >"$work/apt-plan.log" 2>&1 ||
  fail "apt cannot install the packages; see $work/apt-plan.log"
grep -q "^0 upgraded, 2 newly installed" "$work/apt-plan.log" ||
  fail "the packages need more than this machine has; see $work/apt-plan.log"
apt-get install -y --no-install-recommends "$deb" "$server_deb" \
  >"$work/apt-install.log" 2>&1 || fail "apt install; see $work/apt-install.log"
installed=1
dpkg -L zuzu zuzu-server | sort -u >"$work/package-files.txt"
for tool in zuzu zuzu-console agt-pack zuzu-server; do
  "/usr/bin/$tool" --version | grep -q . || fail "$tool --version"
  "/usr/bin/$tool" --help >/dev/null || fail "$tool --help"
  man -w "$tool" >/dev/null 2>&1 || [ -f "/usr/share/man/man1/$tool.1.gz" ] || fail "man page of $tool"
done
desktop-file-validate /usr/share/applications/zuzu.desktop 2>/dev/null || true
appstreamcli validate --no-net /usr/share/metainfo/zuzu.metainfo.xml >"$work/appstream.log" 2>&1 ||
  echo "(appstreamcli has remarks: $work/appstream.log)"

step "run as the normal user $user"
id "$user" >/dev/null 2>&1 && fail "a user $user exists already"
useradd --home-dir "$work/home" --create-home --shell /bin/bash "$user"
made_user=1
chown "$user": "$out"
cp "$repo/scripts/xsession.sh" "$work/xsession.sh"
chmod 644 "$work/xsession.sh"
cat >"$work/as-user.sh" <<'USER'
set -euo pipefail
work="$1"; out="$2"
export HOME="$work/home" LANG=C.UTF-8 LC_ALL=C.UTF-8
unset XDG_DATA_HOME XDG_CONFIG_HOME ZUZU_HOME
export XDG_RUNTIME_DIR="$HOME/.run"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
cd "$HOME"
data="$HOME/.local/share/zuzu"

echo "-- zuzu-console"
reply="$(printf '你好\n我叫小明\n' | zuzu-console --open=fail 2>"$out/console.err")"
echo "$reply"
[ "$(printf '%s\n' "$reply" | grep -c .)" -ge 1 ] || { echo "no reply" >&2; exit 1; }
[ -f "$data/startup.xml" ] || { echo "home not seeded" >&2; exit 1; }
ls "$data"/*.variables >/dev/null || { echo "no variables saved in $data" >&2; exit 1; }

echo "-- the desktop program"
source "$work/xsession.sh"
work="$out" # the session's logs go where this user may write
trap xsession_stop EXIT
xsession_start 1024x768
export ZUZU_TRACE=1 QT_QPA_PLATFORM=xcb
xsession_spawn "$out/zuzu.log" zuzu
# C.UTF-8 is not a Chinese locale: the windows speak English.
main="$(wait_window 'Zuzu 3.21' 300)"
sleep 2
click "$main" 230 178 # the input line
xdotool type --delay 30 "hello"
xdotool key Return
sleep 3
shot chat "$main"
# A second start shows the running pet and ends.
timeout 20 zuzu || { echo "second start did not end cleanly" >&2; exit 1; }
# Exit from the menu of the menu button.
click "$main" 380 267
sleep 1
shot menu
xdotool key Up Return
for _ in $(seq 100); do
  pgrep -u "$(id -u)" -x zuzu >/dev/null || break
  sleep 0.2
done
pgrep -u "$(id -u)" -x zuzu >/dev/null && { echo "zuzu did not end from its menu" >&2; exit 1; }
# The bot's variables, saved at the exit, hold the last line it heard.
grep -aq "^input\[0\]=hello" "$data"/*.variables ||
  { echo "the line typed did not reach the pet" >&2; exit 1; }
echo "state in $data:"
ls "$data"
USER
runuser -u "$user" -- bash "$work/as-user.sh" "$work" "$out" || fail "as the user; see $out"

step "nothing of the user's outside the home"
strays="$(find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path "$work/home" \) -prune \
  -o -user "$user" -print 2>/dev/null | grep -v "^$out" || true)"
[ -z "$strays" ] || fail "files of $user outside the home: $strays"

step "remove"
apt-get purge -y zuzu zuzu-server >"$work/apt-remove.log" 2>&1 || fail "apt purge"
installed=0
while read -r f; do
  [ -d "$f" ] && continue # shared folders (/usr/share/man/man1, ...)
  [ -e "$f" ] && fail "left after removal: $f"
done <"$work/package-files.txt"
leftovers >"$work/after.txt"
if ! diff -u "$work/before.txt" "$work/after.txt"; then fail "files named zuzu left after removal"; fi
ls "$work/home/.local/share/zuzu" >/dev/null || fail "the user's pet went with the package"
mkdir -p "$build/shots"
for f in "$out"/*.png; do cp "$f" "$build/shots/package-$(basename "$f")"; done
echo "PASS: installed, ran for $user (state in ~/.local/share/zuzu), removed without leftovers"

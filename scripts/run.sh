#!/usr/bin/env bash
# Installs what is missing, builds what is out of date and starts Zuzu from
# its home folder in the build tree (build/default/home).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default

home="$PWD/build/default/home"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MSG
Zuzu is built, but there is no graphical display here (DISPLAY and
WAYLAND_DISPLAY are empty), so the desktop pet cannot appear.
To chat with the pet in this terminal instead, run:

  cd "$home" && ./zuzu-console

Start Zuzu from a desktop session to see the pet.
MSG
  exit 1
fi

if [ ! -x "$home/zuzu" ]; then
  echo "The desktop program was not built (is ZUZU_BUILD_GUI off?)." >&2
  exit 1
fi
cd "$home"
exec ./zuzu "$@"

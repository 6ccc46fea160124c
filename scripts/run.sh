#!/usr/bin/env bash
# Installs what is missing, builds what is out of date and starts Zuzu.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default

home=build/default/home
if [ -x "$home/zuzu" ]; then
  exec "$home/zuzu" "$@"
elif [ -x "$home/zuzu-console" ]; then
  echo "The desktop program is not built yet; starting the terminal console." >&2
  # The home folder is the working folder too, as the desktop program makes it.
  cd "$home"
  exec ./zuzu-console "$@"
else
  echo "Neither the desktop program nor the console exists yet; the core library and its tests are built." >&2
fi

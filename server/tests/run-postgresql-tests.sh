#!/usr/bin/env bash
# Runs the server tests against a throwaway PostgreSQL cluster made in a
# temporary folder and removed afterwards. PostgreSQL refuses to run as
# root, so as root the cluster belongs to the "postgres" user.
#
#   run-postgresql-tests.sh TEST-BINARY [gtest arguments...]
#
# Without the PostgreSQL server programs this exits 77 (skipped) with a
# message, unless CI=true or ZUZU_REQUIRE_POSTGRESQL=1: then it fails.
set -euo pipefail

tests="$(realpath "$1")"
shift

bindir=""
for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
  if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then
    bindir="$d"
    break
  fi
done
if [ -z "$bindir" ] && command -v initdb >/dev/null && command -v pg_ctl >/dev/null; then
  bindir="$(dirname "$(command -v pg_ctl)")"
fi
if [ -z "$bindir" ]; then
  if [ "${CI:-}" = "true" ] || [ "${ZUZU_REQUIRE_POSTGRESQL:-}" = "1" ]; then
    echo "FAILED: PostgreSQL server programs (initdb, pg_ctl) not found." >&2
    echo "Install the Debian package 'postgresql' (scripts/install-deps.sh does)." >&2
    exit 1
  fi
  echo "SKIPPED: PostgreSQL server programs (initdb, pg_ctl) not found;" \
       "install 'postgresql' to run the server tests against it."
  exit 77
fi

work="$(mktemp -d /tmp/zuzu-pg.XXXXXX)"
as_pg=()
if [ "$(id -u)" -eq 0 ]; then
  if ! id postgres >/dev/null 2>&1; then
    echo "FAILED: running as root but there is no 'postgres' user to own the cluster." >&2
    rm -rf "$work"
    exit 1
  fi
  chown postgres: "$work"
  as_pg=(runuser -u postgres --)
fi
chmod 700 "$work"

cleanup() {
  "${as_pg[@]}" "$bindir/pg_ctl" -D "$work/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

cd "$work"
if ! "${as_pg[@]}" "$bindir/initdb" -D "$work/data" -A trust -U postgres -E UTF8 \
    --locale=C.UTF-8 >"$work/initdb.log" 2>&1; then
  cat "$work/initdb.log" >&2
  exit 1
fi
# Only a Unix socket in the temporary folder: no TCP port to collide with.
# A cluster thrown away after the run needs no flushes to disk.
port=$((20000 + RANDOM % 20000))
if ! "${as_pg[@]}" "$bindir/pg_ctl" -D "$work/data" -l "$work/server.log" -w -t 60 \
    -o "-k $work -p $port -c listen_addresses='' -c fsync=off -c synchronous_commit=off" start >/dev/null; then
  cat "$work/server.log" >&2
  exit 1
fi
"${as_pg[@]}" "$bindir/psql" -h "$work" -p "$port" -U postgres -q -v ON_ERROR_STOP=1 \
  -c "CREATE DATABASE zuzu_test" postgres

export ZUZU_TEST_BACKEND=postgresql
export ZUZU_TEST_PG_URL="postgresql://postgres@/zuzu_test?host=$work&port=$port"
echo "PostgreSQL from $bindir, cluster in $work"
"$tests" "$@"

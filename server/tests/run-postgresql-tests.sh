#!/usr/bin/env bash
# Runs the server tests against a throwaway PostgreSQL cluster made in a
# temporary folder and removed afterwards.
#
#   run-postgresql-tests.sh TEST-BINARY [gtest arguments...]
#
# Without the PostgreSQL server programs this exits 77 (skipped) with a
# message, unless CI=true or ZUZU_REQUIRE_POSTGRESQL=1: then it fails.
set -euo pipefail

tests="$(realpath "$1")"
shift
source "$(dirname "$0")/pg-cluster.sh"

if ! pg_cluster_find; then
  if [ "${CI:-}" = "true" ] || [ "${ZUZU_REQUIRE_POSTGRESQL:-}" = "1" ]; then
    echo "FAILED: PostgreSQL server programs (initdb, pg_ctl) not found." >&2
    echo "Install the Debian package 'postgresql' (scripts/install-deps.sh does)." >&2
    exit 1
  fi
  echo "SKIPPED: PostgreSQL server programs (initdb, pg_ctl) not found;" \
       "install 'postgresql' to run the server tests against it."
  exit 77
fi

trap pg_cluster_stop EXIT
# A cluster thrown away after the run needs no flushes to disk.
pg_cluster_start -c fsync=off -c synchronous_commit=off
echo "PostgreSQL from $PG_BINDIR, cluster in $PG_WORK"

export ZUZU_TEST_BACKEND=postgresql
export ZUZU_TEST_PG_URL="$PG_URL"
"$tests" "$@"

#!/usr/bin/env bash
# Load figures for zuzu-server on this machine, SQLite and PostgreSQL: the
# request mix at a chosen concurrency, then the time to download the shared
# knowledge when it holds 100,000 pairs. Everything stays on loopback; the
# databases live in a temporary folder and are removed afterwards.
#
#   measure.sh BUILD-DIR [CONCURRENCY] [REQUESTS] [SECONDS] [PAIRS]
set -euo pipefail

case "${1:-}" in
  --help | -h | "")
    sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  --version)
    echo "measure.sh 0.1.0"
    exit 0
    ;;
esac

build="$(realpath "$1")"
concurrency="${2:-16}"
requests="${3:-60000}"
seconds="${4:-30}"
pairs="${5:-100000}"
server="$build/home/zuzu-server"
load="$build/bench/zuzu-server-load"
source "$(dirname "$0")/../../server/tests/pg-cluster.sh"

work="$(mktemp -d /tmp/zuzu-load.XXXXXX)"
server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  fi
}
cleanup() {
  stop_server
  pg_cluster_stop
  rm -rf "$work"
}
trap cleanup EXIT

# Starts the server on a free loopback port; sets port.
start_server() {
  : >"$work/server.out"
  "$server" --db "$1" --listen 127.0.0.1:0 --write-limit 0 --quiet >"$work/server.out" &
  server_pid=$!
  for _ in $(seq 100); do
    port="$(sed -n 's/.*127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.out")"
    if [ -n "$port" ]; then
      return 0
    fi
    sleep 0.1
  done
  echo "zuzu-server did not start" >&2
  return 1
}

run_backend() {
  local name="$1" db="$2" seed_db="$3"
  echo "== $name: request mix, $concurrency clients"
  start_server "$db"
  "$load" --url "http://127.0.0.1:$port" --concurrency "$concurrency" \
    --requests "$requests" --duration "$seconds"
  stop_server
  echo "== $name: knowledge download with $pairs shared pairs"
  "$load" --seed "$seed_db" --pairs "$pairs"
  start_server "$seed_db"
  "$load" --url "http://127.0.0.1:$port" --download 3
  stop_server
}

run_backend SQLite "$work/mix.db" "$work/knowledge.db"

if pg_cluster_find; then
  pg_cluster_start
  pg_cluster_createdb zuzu_knowledge
  run_backend PostgreSQL "$PG_URL" "postgresql://postgres@/zuzu_knowledge?host=$PG_WORK&port=$PG_PORT"
else
  echo "== PostgreSQL: not installed, skipped"
fi

# A throwaway PostgreSQL cluster in a temporary folder, reached only by a
# Unix socket there. Sourced by the server's test and load scripts.
#
#   pg_cluster_find          sets PG_BINDIR, or returns 1 when PostgreSQL is missing
#   pg_cluster_start [opts]  makes and starts the cluster (extra server options
#                            such as "-c fsync=off"), creates the database
#                            "zuzu", sets PG_WORK and PG_URL
#   pg_cluster_createdb NAME  another empty database in it
#   pg_cluster_stop          stops it and removes the folder
#
# PostgreSQL refuses to run as root, so as root the cluster belongs to the
# "postgres" user.

pg_cluster_find() {
  PG_BINDIR=""
  local d
  for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then
      PG_BINDIR="$d"
      return 0
    fi
  done
  if command -v initdb >/dev/null && command -v pg_ctl >/dev/null; then
    PG_BINDIR="$(dirname "$(command -v pg_ctl)")"
    return 0
  fi
  return 1
}

pg_cluster_start() {
  PG_WORK="$(mktemp -d /tmp/zuzu-pg.XXXXXX)"
  PG_AS=()
  if [ "$(id -u)" -eq 0 ]; then
    if ! id postgres >/dev/null 2>&1; then
      echo "running as root but there is no 'postgres' user to own the cluster" >&2
      return 1
    fi
    chown postgres: "$PG_WORK"
    PG_AS=(runuser -u postgres --)
  fi
  chmod 700 "$PG_WORK"
  if ! (cd "$PG_WORK" && "${PG_AS[@]}" "$PG_BINDIR/initdb" -D "$PG_WORK/data" -A trust \
      -U postgres -E UTF8 --locale=C.UTF-8 >"$PG_WORK/initdb.log" 2>&1); then
    cat "$PG_WORK/initdb.log" >&2
    return 1
  fi
  # Only a Unix socket in the temporary folder: no TCP port to collide with.
  local port=$((20000 + RANDOM % 20000))
  if ! (cd "$PG_WORK" && "${PG_AS[@]}" "$PG_BINDIR/pg_ctl" -D "$PG_WORK/data" \
      -l "$PG_WORK/server.log" -w -t 60 \
      -o "-k $PG_WORK -p $port -c listen_addresses='' -c max_connections=200 $*" \
      start >/dev/null); then
    cat "$PG_WORK/server.log" >&2
    return 1
  fi
  PG_PORT="$port"
  pg_cluster_createdb zuzu
  PG_URL="postgresql://postgres@/zuzu?host=$PG_WORK&port=$port"
}

# Another empty database in the running cluster.
pg_cluster_createdb() {
  (cd "$PG_WORK" && "${PG_AS[@]}" "$PG_BINDIR/psql" -h "$PG_WORK" -p "$PG_PORT" -U postgres -q \
    -v ON_ERROR_STOP=1 -c "CREATE DATABASE $1" postgres)
}

pg_cluster_stop() {
  if [ -n "${PG_WORK:-}" ] && [ -d "$PG_WORK" ]; then
    (cd / && "${PG_AS[@]}" "$PG_BINDIR/pg_ctl" -D "$PG_WORK/data" -m immediate stop \
      >/dev/null 2>&1) || true
    rm -rf "$PG_WORK"
  fi
}

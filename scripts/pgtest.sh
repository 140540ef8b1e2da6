#!/usr/bin/env bash
# A throw-away PostgreSQL server for the store tests.
#
#   pgtest.sh start STATE   initdb in a new temporary folder (as the postgres
#                           user when run as root), a free port on 127.0.0.1,
#                           pg_ctl start, a database for the run; writes the
#                           server's URI to STATE/uri. When no server can be
#                           started it writes why to STATE/skipped instead and
#                           still exits 0: the tests then skip their
#                           PostgreSQL cases and say so.
#   pgtest.sh stop STATE    stops that server and removes its folder
#                           (STATE/skipped stays, for CI to report).
#
# CTest runs both as the setup and cleanup of the tests that need the server,
# so the server goes away also when a test fails.
set -uo pipefail
command=${1:-}
state=${2:-}
[ -n "$command" ] && [ -n "$state" ] || { echo "usage: $0 start|stop STATE" >&2; exit 2; }
mkdir -p "$state"

as_owner() {
  if [ "$(id -u)" = 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

stop() {
  if [ -f "$state/data" ]; then
    local data
    data=$(cat "$state/data")
    if [ -d "$data/db" ]; then
      timeout 60 "$(cat "$state/bin")/pg_ctl" -D "$data/db" -m immediate -w -t 30 stop >/dev/null 2>&1 \
        || as_owner timeout 60 "$(cat "$state/bin")/pg_ctl" -D "$data/db" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
    fi
    case "$data" in /tmp/vrd-pgtest.*) rm -rf "$data" ;; esac
  fi
  rm -f "$state/uri" "$state/other" "$state/data" "$state/bin"
}

skip() {
  echo "$*" > "$state/skipped"
  echo "PostgreSQL cases will be skipped: $*"
  exit 0
}

case "$command" in
  stop)
    stop
    echo "PostgreSQL test server stopped"
    exit 0
    ;;
  start) ;;
  *) echo "usage: $0 start|stop STATE" >&2; exit 2 ;;
esac

stop   # a leftover of an interrupted run
rm -f "$state/skipped"
# VRD_PG_BIN names another server's programs (the newest installed otherwise).
bin=${VRD_PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)}
[ -n "$bin" ] && [ -x "$bin/initdb" ] && [ -x "$bin/pg_ctl" ] || skip "no PostgreSQL server installed (package postgresql)"
if [ "$(id -u)" = 0 ]; then
  id postgres >/dev/null 2>&1 || skip "running as root and there is no postgres user"
  command -v runuser >/dev/null || skip "running as root and runuser is missing"
fi
echo "$bin" > "$state/bin"

data=$(mktemp -d /tmp/vrd-pgtest.XXXXXX) || skip "cannot create a temporary folder"
echo "$data" > "$state/data"
[ "$(id -u)" = 0 ] && chown postgres "$data"
chmod 700 "$data"
password=vrd-test-password
printf '%s\n' "$password" > "$data/pw"
[ "$(id -u)" = 0 ] && chown postgres "$data/pw"

# Passwords over TCP, so that the tests go the way a shared server is used.
if ! as_owner timeout 120 "$bin/initdb" -D "$data/db" -U postgres --pwfile="$data/pw" \
      --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$data/initdb.log" 2>&1; then
  skip "initdb failed: $(tail -n 3 "$data/initdb.log" | tr '\n' ' ')"
fi
rm -f "$data/pw"

started=""
for attempt in 1 2 3 4 5 6 7 8; do
  port=$(( 20000 + (RANDOM % 30000) ))
  # Something answers there already: another port.
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue
  if as_owner timeout 60 "$bin/pg_ctl" -D "$data/db" -l "$data/server.log" -w -t 30 \
       -o "-p $port -c listen_addresses=127.0.0.1 -k $data -c fsync=off -c max_connections=60" start >/dev/null 2>&1; then
    started=$port
    break
  fi
done
[ -n "$started" ] || skip "the server did not start: $(tail -n 3 "$data/server.log" 2>/dev/null | tr '\n' ' ')"

if ! as_owner timeout 30 "$bin/psql" -h "$data" -p "$started" -U postgres -d postgres -qAt \
      -c "CREATE DATABASE vrd_test" -c "CREATE DATABASE vrd_test_other" >"$data/psql.log" 2>&1; then
  reason="CREATE DATABASE failed: $(tr '\n' ' ' <"$data/psql.log")"
  stop
  mkdir -p "$state"
  skip "$reason"
fi
echo "postgresql://postgres:$password@127.0.0.1:$started/vrd_test" > "$state/uri"
echo "postgresql://postgres:$password@127.0.0.1:$started/vrd_test_other" > "$state/other"
echo "PostgreSQL test server on 127.0.0.1:$started ($data)"

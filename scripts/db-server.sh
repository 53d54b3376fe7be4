#!/usr/bin/env bash
# A private MariaDB server on 127.0.0.1 with its own data directory.
#   db-server.sh start DIR PORT   create DIR on first use, start, wait until it answers
#   db-server.sh stop DIR         stop the server whose pid file lies in DIR
# Every commit is on disk before it is reported; a throwaway test server may set
# VELUNOR_DB_FLUSH_AT_COMMIT=2 to trade that for speed.
set -euo pipefail
cmd=${1:?usage: db-server.sh start|stop DIR [PORT]}
dir=${2:?usage: db-server.sh start|stop DIR [PORT]}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
pidfile="$dir/mariadbd.pid"

case "$cmd" in
start)
  port=${3:?usage: db-server.sh start DIR PORT}
  if [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; then
    echo "MariaDB already running in $dir"
    exit 0
  fi
  if [ ! -d "$dir/data/mysql" ]; then
    mariadb-install-db --no-defaults --datadir="$dir/data" --user=root \
      --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1 || {
      cat "$dir/install.log" >&2
      exit 1
    }
  fi
  mariadbd --no-defaults --datadir="$dir/data" --socket="$dir/mysql.sock" --port="$port" \
    --bind-address=127.0.0.1 --user=root --pid-file="$pidfile" --log-error="$dir/error.log" \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    --innodb-buffer-pool-size=1G --tmp-table-size=256M --max-heap-table-size=256M \
    --innodb-flush-log-at-trx-commit="${VELUNOR_DB_FLUSH_AT_COMMIT:-1}" --skip-name-resolve >/dev/null 2>&1 &
  for _ in $(seq 1 300); do
    if mariadb-admin --no-defaults --protocol=tcp -h127.0.0.1 -P"$port" -uroot ping >/dev/null 2>&1; then
      exit 0
    fi
    sleep 0.1
  done
  echo "MariaDB did not start; see $dir/error.log" >&2
  tail -20 "$dir/error.log" >&2 || true
  exit 1
  ;;
stop)
  [ -f "$pidfile" ] || exit 0
  pid=$(cat "$pidfile")
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || exit 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  ;;
*)
  echo "usage: db-server.sh start|stop DIR [PORT]" >&2
  exit 2
  ;;
esac

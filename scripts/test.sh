#!/usr/bin/env bash
# Installs what is missing, builds, starts a throwaway MariaDB server, runs every test, stops it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/check-format.sh"
"$root/scripts/build.sh"
build=${VELUNOR_BUILD_DIR:-$root/build}

dbdir=$(mktemp -d /tmp/velunor-testdb.XXXXXX)
# Test servers are thrown away: speed over durability (the fault suite's own server included).
export VELUNOR_DB_FLUSH_AT_COMMIT=2
cleanup() {
  "$root/scripts/db-server.sh" stop "$dbdir" || true
  rm -rf "$dbdir"
}
trap cleanup EXIT

# True when something already accepts connections on the port.
port_taken() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# True when the server answering on the port is the one whose data directory is ours: another
# server on that port would also answer a ping.
answers_from_our_server() {
  local datadir
  datadir=$(mariadb --no-defaults --protocol=tcp -h127.0.0.1 -P"$1" -uroot -N -B \
    -e 'SELECT @@datadir' 2>/dev/null) || return 1
  [ "${datadir%/}" = "$dbdir/data" ]
}

start_server() {
  local port=$1
  if port_taken "$port"; then
    echo "port $port is taken" >&2
    return 1
  fi
  "$root/scripts/db-server.sh" start "$dbdir" "$port" || return 1
  if ! answers_from_our_server "$port"; then
    echo "the server on port $port is not the one started in $dbdir" >&2
    "$root/scripts/db-server.sh" stop "$dbdir" || true
    return 1
  fi
}

port=""
if [ -n "${VELUNOR_TEST_DB_PORT:-}" ]; then
  start_server "$VELUNOR_TEST_DB_PORT" && port=$VELUNOR_TEST_DB_PORT
else
  for _ in 1 2 3 4 5 6 7 8; do
    candidate=$((33000 + RANDOM % 2000))
    if start_server "$candidate"; then
      port=$candidate
      break
    fi
  done
fi
if [ -z "$port" ]; then
  echo "could not start a test database server of our own" >&2
  exit 1
fi

export VELUNOR_TEST_DB_HOST=127.0.0.1 VELUNOR_TEST_DB_PORT=$port VELUNOR_TEST_DB_USER=root
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure "$@" | tee "$dbdir/ctest.log"
passed=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$dbdir/ctest.log")

# The whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer, in a build of
# its own (the browser test drives the same program code and is left to the plain build);
# VELUNOR_SANITIZE=0 skips it.
if [ "${VELUNOR_SANITIZE:-1}" != 0 ]; then
  sanitize_build=${VELUNOR_SANITIZE_BUILD_DIR:-$root/build-asan}
  sanitize="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
  [ -f "$sanitize_build/build.ninja" ] ||
    cmake -S "$root" -B "$sanitize_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" >/dev/null
  CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1 nice cmake --build "$sanitize_build" -j"$(nproc)"
  (cd "$sanitize_build" &&
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --output-on-failure -E '^(layers|browser)$')
fi

# Fuzzing: each libFuzzer target (clang, AddressSanitizer and UndefinedBehaviorSanitizer) runs for
# a bounded time; VELUNOR_FUZZ_SECONDS=0 skips them.
fuzz_seconds=${VELUNOR_FUZZ_SECONDS:-12}
if [ "$fuzz_seconds" -gt 0 ]; then
  fuzz_build=${VELUNOR_FUZZ_BUILD_DIR:-$root/build-fuzz}
  cmake -S "$root/fuzz" -B "$fuzz_build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  nice cmake --build "$fuzz_build" -j2
  for target in fuzz_scrambling fuzz_ini fuzz_base64 fuzz_json_reply fuzz_rav; do
    work=$(mktemp -d /tmp/velunor-fuzz.XXXXXX)
    mkdir "$work/corpus"
    # The report projects seed the parser's corpus (copies: libFuzzer writes into it).
    [ "$target" = fuzz_rav ] && cp "$root"/relatorios/*.rav "$work/corpus/"
    (cd "$work" && "$fuzz_build/$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 \
      corpus 2>"$work/log") || { tail -40 "$work/log" >&2; echo "$target found a fault" >&2; exit 1; }
    echo "$target: $(grep -o 'Done [0-9]* runs in [0-9]* second' "$work/log")"
    rm -rf "$work"
  done
fi

# The closing line: the plain build's test count, every later step having passed too.
echo "${passed:-0} passed, 0 failed"

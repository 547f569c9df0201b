#!/usr/bin/env bash
# Sets up, builds and runs every test: the native tests, the page's unit tests,
# the page tests in headless Chromium, the end-to-end tests of the real program
# under Xvfb, and every benchmark in its quick mode.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

./scripts/setup.sh || exit 1
echo "<== setup: $SECONDS s"
./scripts/build.sh || exit 1
echo "<== setup and build: $SECONDS s"

logs=$(mktemp -d)
cleanup() {
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$logs"
}
trap cleanup EXIT

# One private X display with a window manager for everything that opens windows.
for n in $(seq 90 140); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
DISPLAY="$display" openbox >/dev/null 2>&1 &
wm_pid=$!
export DISPLAY="$display"
export VANTEL_BIN="$root/build/draxe-vantel"

passed=0
failed=0
suites_failed=()

# Runs one suite, shows its output, and adds its counts to the totals.
suite() {
  local name=$1
  shift
  echo "==> $name"
  local log="$logs/$name.log" started=$SECONDS
  "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  echo "<== $name: $((SECONDS - started)) s"
  local p=0 f=0 line
  if line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1); [ -n "$line" ]; then
    local total
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    f=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$line")
    p=$((total - f))
  elif line=$(sed -E 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^ *Tests +[0-9]+' | tail -1); [ -n "$line" ]; then
    p=$(grep -oE '[0-9]+ passed' <<<"$line" | grep -oE '[0-9]+' || echo 0)
    f=$(grep -oE '[0-9]+ failed' <<<"$line" | grep -oE '[0-9]+' || echo 0)
  fi
  if [ "$rc" -ne 0 ] && [ "$f" -eq 0 ]; then f=1; fi
  passed=$((passed + p))
  failed=$((failed + f))
  [ "$rc" -eq 0 ] || suites_failed+=("$name")
}

suite native ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 300
if [ -f web/package.json ]; then
  suite page-unit bash -c 'cd web && npm test --silent'
  suite page-chromium bash -c 'cd web && npm run --silent test:page'
  suite end-to-end bash -c 'cd web && npm run --silent test:e2e'
fi

# The parsers of outside input under libFuzzer, briefly; new inputs stay in the
# build folder, the seeds are only read.
fuzz() {
  CC=clang CXX=clang++ cmake -S native -B build-fuzz -DVANTEL_WITH_SHELL=OFF -DVANTEL_TESTS=OFF >/dev/null &&
    cmake --build build-fuzz -j "$(nproc)" --target translator_fuzz frame_fuzz >/dev/null || return 1
  local target
  for target in translator frame; do
    mkdir -p "build-fuzz/new/$target"
    local rc=0
    "build-fuzz/fuzz/${target}_fuzz" -max_total_time=15 -print_final_stats=1 "build-fuzz/new/$target" \
      "native/fuzz/corpus/$target" >"$logs/fuzz-$target.log" 2>&1 || rc=$?
    grep -E "^(stat::number_of_executed_units|==[0-9]+==|SUMMARY|Done)" "$logs/fuzz-$target.log"
    echo "$target: exit $rc"
    [ "$rc" -eq 0 ] || return 1
  done
}
if command -v clang++ >/dev/null 2>&1; then
  echo "==> fuzz"
  fuzz || { suites_failed+=("fuzz"); failed=$((failed + 1)); }
fi

echo "==> benchmarks (quick)"
# Benchmarks keep their data in a folder of their own.
bench_home="$logs/bench-home"
mkdir -p "$bench_home"
export HOME="$bench_home" XDG_DATA_HOME="$bench_home/data" XDG_CACHE_HOME="$bench_home/cache" NO_AT_BRIDGE=1
for bench in build/bench/*_bench; do
  [ -x "$bench" ] || continue
  started=$SECONDS
  if ! "$bench" --quick; then
    echo "benchmark failed: $bench"
    suites_failed+=("$(basename "$bench")")
    failed=$((failed + 1))
  fi
  echo "<== $(basename "$bench"): $((SECONDS - started)) s"
done
if [ -f web/package.json ] && grep -q '"bench:quick"' web/package.json; then
  (cd web && npm run --silent bench:quick) || { suites_failed+=("page-bench"); failed=$((failed + 1)); }
fi
# Each page benchmark of its own ("bench:NAME:quick") runs too.
if [ -f web/package.json ]; then
  for script in $(grep -o '"bench:[a-z0-9-]*:quick"' web/package.json | tr -d '"'); do
    started=$SECONDS
    (cd web && npm run --silent "$script") || { suites_failed+=("$script"); failed=$((failed + 1)); }
    echo "<== $script: $((SECONDS - started)) s"
  done
fi

[ ${#suites_failed[@]} -eq 0 ] || echo "failed: ${suites_failed[*]}"
echo "total: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ ${#suites_failed[@]} -eq 0 ]

#!/usr/bin/env bash
# Checks the include order of the engine's layers, installs what is needed,
# builds the tree once under AddressSanitizer and UndefinedBehaviorSanitizer
# (clang: the tests and the fuzz targets share the engine's objects), fuzzes
# every reader of outside bytes for a bounded time, and runs every test. The
# optimised program is built with gcc exactly as the run command builds it,
# in the background while the fuzzers and the tests run, so that it takes up
# the cores their waits and their longest tests leave idle; a failure of that
# build fails the command. The ten
# slowest tests are listed after the run, and the test summary again last.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/check-layers.sh
bash scripts/setup-debian.sh
jobs=$(nproc)
cmake --preset asan
cmake --build --preset asan -j "$jobs"
mkdir -p build
program_log=build/program-build.log
bash scripts/build-program.sh >"$program_log" 2>&1 &
program_pid=$!
trap 'kill "$program_pid" 2>/dev/null || true' EXIT
bash scripts/fuzz.sh
log=build/asan/ctest.log
status=0
ctest --preset asan -j "$jobs" 2>&1 | tee "$log" || status=$?
# The ten slowest, then the summary again, last.
echo
echo "The ten slowest tests (seconds):"
grep -E "Test +#[0-9]+: " "$log" | awk '{printf "%9.2f  %s\n", $(NF-1), $4}' | sort -rn | head -n 10 || true
summary=$(grep -n -E "^[0-9]+% tests passed" "$log" | cut -d: -f1 || true)
if [ -n "$summary" ]; then echo; tail -n "+$summary" "$log"; fi
program_status=0
wait "$program_pid" || program_status=$?
if [ "$program_status" -ne 0 ]; then
  echo
  echo "The program's build (bash scripts/build-program.sh) failed:"
  tail -n 40 "$program_log"
  [ "$status" -ne 0 ] || status=$program_status
else
  echo
  echo "The program built as the run command builds it (build/release/app/glimmora)."
fi
exit "$status"

#!/usr/bin/env bash
# Checks the include order of the engine's layers, installs what is needed,
# builds the tree once under AddressSanitizer and UndefinedBehaviorSanitizer
# (clang: the tests and the fuzz targets share the engine's objects), fuzzes
# every reader of outside bytes for a bounded time, and runs every test. The
# ten slowest tests are listed after the run, and the test summary again last.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/check-layers.sh
bash scripts/setup-debian.sh
jobs=$(nproc)
cmake --preset asan
cmake --build --preset asan -j "$jobs"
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
exit "$status"

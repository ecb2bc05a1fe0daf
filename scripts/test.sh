#!/usr/bin/env bash
# Checks the include order of the engine's layers, installs what is needed,
# builds the tree under AddressSanitizer and UndefinedBehaviorSanitizer in
# parallel, fuzzes every reader of outside bytes for a bounded time, and runs
# every test (the test summary comes last).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/check-layers.sh
bash scripts/setup-debian.sh
jobs=$(nproc)
cmake --preset asan
cmake --build --preset asan -j "$jobs"
bash scripts/fuzz.sh
ctest --preset asan -j "$jobs"

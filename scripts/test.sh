#!/usr/bin/env bash
# Installs what is needed, builds the tree under AddressSanitizer and
# UndefinedBehaviorSanitizer in parallel, and runs every test.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/setup-debian.sh
jobs=$(nproc)
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"
if [ -x scripts/fuzz.sh ]; then bash scripts/fuzz.sh; fi

#!/usr/bin/env bash
# Builds the optimised program (gcc, release preset, target glimmora), as the
# run command starts it and as the test command checks it. The build folder is
# configured only when it is missing or older than the presets; otherwise
# ninja alone decides what is stale (it reconfigures by itself when a
# CMakeLists.txt changed), so a second start takes seconds.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
dir=build/release
if [ ! -f "$dir/build.ninja" ] || [ ! -f "$dir/CMakeCache.txt" ] || [ CMakePresets.json -nt "$dir/CMakeCache.txt" ]; then
  cmake --preset release
fi
cmake --build --preset release --target glimmora -j "$(nproc)"

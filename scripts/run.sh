#!/usr/bin/env bash
# Installs what is needed, builds the optimised tree and runs the engine's
# main job available so far: the benchmark suite of its hot loops.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/setup-debian.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
./build/release/bench/glimmora_bench "$@"

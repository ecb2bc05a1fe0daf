#!/usr/bin/env bash
# Installs what is needed, builds the optimised program and starts it: the
# movie maker's start dialog shows (New project, Reopen project, Quit).
# Arguments go to the program as they are.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/setup-debian.sh
bash scripts/build-program.sh
exec ./build/release/app/glimmora "$@"

#!/usr/bin/env bash
# Installs what is needed, builds the optimised program and starts it on the
# picture shipped in the tree (data/sample.png): the editor window opens
# showing it. Other pictures: bash scripts/run.sh path/to/picture.png
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/setup-debian.sh
bash scripts/build-program.sh
if [ "$#" -eq 0 ]; then
  set -- data/sample.png
fi
exec ./build/release/app/glimmora "$@"

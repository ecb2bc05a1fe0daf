#!/bin/bash
# Compiles the animation page's applet and writes its class file as the
# program's bytes (app/animation/applet/anim_player_class.cpp). A developer's
# tool: needs javac (default-jdk-headless); the build uses the kept files.
set -euo pipefail
cd "$(dirname "$0")/../app/animation/applet"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
javac --release 8 -d "$out" AnimPlayer.java
cp "$out/AnimPlayer.class" AnimPlayer.class
python3 - <<'PY'
data = open('AnimPlayer.class', 'rb').read()
rows = [', '.join('0x%02X' % b for b in data[i:i + 12]) for i in range(0, len(data), 12)]
body = ',\n    '.join(rows)
open('anim_player_class.cpp', 'w').write(
    '// The applet class file of the animation page, as AnimPlayer.class holds it\n'
    '// (written by scripts/embed-applet.sh from AnimPlayer.java).\n'
    '#include "app/animation/anim_applet.h"\n\n'
    'namespace app::animation {\n\n'
    'namespace {\n'
    'const unsigned char ANIM_PLAYER_CLASS[] = {\n    ' + body + ',\n};\n'
    '}  // namespace\n\n'
    'std::span<const unsigned char> animPlayerClass() { return ANIM_PLAYER_CLASS; }\n\n'
    '}  // namespace app::animation\n')
PY

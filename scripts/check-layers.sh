#!/usr/bin/env bash
# Checks that the engine's layers point one way: a file of a lower engine
# folder never includes a header of a higher one, and platform/ includes
# nothing of the engine. The order (a folder may include its own layer and
# the ones before it; the folders of one layer may include one another):
#
#   foundation < pixels < geometry < model < formats
#     < effects, paint, text, libraries < app, moviemaker, dsmedia, deliver
#
# Each layer folder is split into family subfolders (engine/geometry/loops,
# engine/model/ops...); the top folder is the layer, and the families of one
# layer may include one another. The engine folders, the program folders and
# the tests of the engine folders (tests/engine/<folder>/..., held to their
# folder's layer) are read; only lines
# '#include "engine/<folder>/..."' count. Exits 1 and lists every include
# that breaks the order and is not an allowed exception below, and every Qt
# include outside platform/ui and the program folders (see the end).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

declare -A layer=(
    [foundation]=0 [pixels]=1 [geometry]=2 [model]=3 [formats]=4
    [effects]=5 [paint]=5 [text]=5 [libraries]=5
    [app]=6 [moviemaker]=6 [dsmedia]=6 [deliver]=6
)

# Allowed upward includes: "including file (a glob) | included header | reason".
# None today: a piece that a lower layer needs lives in that layer. A new
# entry carries its reason.
exceptions=(
)

allowed() {  # file, included header
    local entry glob header
    for entry in "${exceptions[@]}"; do
        glob=${entry%% | *}
        header=${entry#* | }
        header=${header%% | *}
        # shellcheck disable=SC2053  # the glob is meant to match
        if [[ $1 == $glob && $2 == "$header" ]]; then return 0; fi
    done
    return 1
}

folders=()
for dir in engine/* app moviemaker dsmedia deliver platform tests/engine/*; do
    [ -d "$dir" ] && folders+=("$dir")
done

failures=0
while IFS=: read -r file line text; do
    [[ $text =~ \"(engine/[^\"]+)\" ]] || continue
    header=${BASH_REMATCH[1]}
    target=${header#engine/}
    target=${target%%/*}
    case "$file" in
        platform/*)
            echo "$file:$line: platform/ includes the engine ($header)"
            failures=$((failures + 1))
            continue
            ;;
        tests/engine/*) own=${file#tests/engine/} ;;
        engine/*) own=${file#engine/} ;;
        *) own=$file ;;
    esac
    own=${own%%/*}
    own_layer=${layer[$own]:-}
    target_layer=${layer[$target]:-}
    if [ -z "$own_layer" ] || [ -z "$target_layer" ]; then
        echo "$file:$line: no layer known for '$own' or '$target': add the folder to scripts/check-layers.sh"
        failures=$((failures + 1))
        continue
    fi
    if [ "$target_layer" -gt "$own_layer" ] && ! allowed "$file" "$header"; then
        echo "$file:$line: $own (layer $own_layer) includes $header (layer $target_layer)"
        failures=$((failures + 1))
    fi
done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]*"engine/[^"/]+/' "${folders[@]}" || true)

# No toolkit below the user interface: Qt headers ('#include <Q...>' or
# '<Qt...>') are refused in the engine, its tests and the toolkit-free
# platform files; platform/ui (the Qt layer) and app/ are where Qt lives.
qt_folders=()
for dir in engine tests/engine platform; do
    [ -d "$dir" ] && qt_folders+=("$dir")
done
while IFS=: read -r file line text; do
    case "$file" in
        platform/ui/*) continue ;;
    esac
    echo "$file:$line: Qt is included outside the user interface ($text)"
    failures=$((failures + 1))
done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q[A-Za-z_/]*(\.h)?>' "${qt_folders[@]}" || true)

if [ "$failures" -gt 0 ]; then
    echo "check-layers: $failures include(s) against the layer order"
    exit 1
fi
echo "check-layers: every include follows the layer order"

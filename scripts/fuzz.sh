#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), replays every kept crasher of each target, then
# fuzzes each target for its share of a bounded time, starting from seeds the
# target writes itself plus the kept corpus under tests/fuzz/corpus/<target>/.
#
#   GLIMMORA_FUZZ_SECONDS   total fuzzing time for all targets (default 60)
#
# A crash, leak or sanitizer report fails the script; the input is left in
# build/fuzz/artifacts/ and is to be kept as tests/fuzz/regressions/<target>/<name>
# once the fault is mended.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
total=${GLIMMORA_FUZZ_SECONDS:-60}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

shopt -s nullglob
targets=(build/fuzz/tests/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then echo "fuzz: no targets"; exit 0; fi
share=$(( total / ${#targets[@]} ))
[ "$share" -ge 1 ] || share=1

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
limits=(-rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10)
artifacts=build/fuzz/artifacts
mkdir -p "$artifacts"

for target in "${targets[@]}"; do
  name=${target##*/fuzz_}
  # Kept crashers first: each must now run clean.
  kept=(tests/fuzz/regressions/"$name"/*)
  if [ ${#kept[@]} -gt 0 ]; then
    echo "fuzz: $name: replaying ${#kept[@]} kept crasher(s)"
    "$target" "${limits[@]}" "${kept[@]}" >"$artifacts/$name-replay.log" 2>&1 \
      || { cat "$artifacts/$name-replay.log"; echo "fuzz: $name: a kept crasher fails again"; exit 1; }
  fi
  # Seeds: written by the target, plus the kept corpus.
  corpus=build/fuzz/corpus/$name
  rm -rf "$corpus" && mkdir -p "$corpus"
  GLIMMORA_FUZZ_WRITE_SEEDS="$corpus" "$target"
  for f in tests/fuzz/corpus/"$name"/*; do cp "$f" "$corpus/"; done
  echo "fuzz: $name: ${share} s from $(ls "$corpus" | wc -l) seed(s)"
  if ! "$target" "${limits[@]}" -max_total_time="$share" -print_final_stats=1 \
      -artifact_prefix="$artifacts/$name-" "$corpus" >"$artifacts/$name.log" 2>&1; then
    tail -n 60 "$artifacts/$name.log"
    echo "fuzz: $name: failed; the input is in $artifacts/ (keep it under tests/fuzz/regressions/$name/)"
    exit 1
  fi
  grep -E "^stat::number_of_executed_units|^Done" "$artifacts/$name.log" | tr '\n' ' '; echo
done
echo "fuzz: all ${#targets[@]} target(s) clean"

#!/usr/bin/env bash
# Builds the libFuzzer targets of the sanitizer build (the `asan` preset:
# clang, AddressSanitizer and UndefinedBehaviorSanitizer; the same engine
# objects the tests use), replays every kept crasher of each target, then
# fuzzes each target for its share of a bounded time, starting from seeds the
# target writes itself plus the kept corpus under tests/fuzz/corpus/<target>/.
# Targets run side by side, one per core.
#
#   GLIMMORA_FUZZ_SECONDS   about how long the fuzzing of all targets takes,
#                           the cores shared out among them (default 60)
#   GLIMMORA_FUZZ_SEED      libFuzzer's seed (default 1, so that a run can be
#                           repeated input for input; 0 draws a new one)
#
# A crash, leak or sanitizer report fails the script; the input is left in
# build/asan/fuzz-artifacts/ and is to be kept as
# tests/fuzz/regressions/<target>/<name> once the fault is mended.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
total=${GLIMMORA_FUZZ_SECONDS:-60}
seed=${GLIMMORA_FUZZ_SEED:-1}
jobs=$(nproc)

cmake --preset asan >/dev/null
cmake --build --preset asan --target fuzz_targets -j "$jobs"

shopt -s nullglob
targets=(build/asan/tests/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then echo "fuzz: no targets"; exit 1; fi
# Each target's share: the time of every core together, in equal parts
# (with more targets than cores they run in turns).
share=$(( total * jobs / ${#targets[@]} ))
[ "$share" -ge 1 ] || share=1

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
limits=(-rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10)
artifacts=build/asan/fuzz-artifacts
mkdir -p "$artifacts"

# One target: its kept crashers, then its share of fuzzing. Prints one line,
# or the end of its log and the reason when it fails.
fuzz_one() {
  local target=$1 name=${1##*/fuzz_}
  local kept=(tests/fuzz/regressions/"$name"/*)
  if [ ${#kept[@]} -gt 0 ]; then
    "$target" "${limits[@]}" "${kept[@]}" >"$artifacts/$name-replay.log" 2>&1 \
      || { cat "$artifacts/$name-replay.log"; echo "fuzz: $name: a kept crasher fails again"; return 1; }
  fi
  local corpus=build/asan/fuzz-corpus/$name
  rm -rf "$corpus" && mkdir -p "$corpus"
  GLIMMORA_FUZZ_WRITE_SEEDS="$corpus" "$target"
  local f
  for f in tests/fuzz/corpus/"$name"/*; do cp "$f" "$corpus/"; done
  if ! "$target" "${limits[@]}" -seed="$seed" -max_total_time="$share" -print_final_stats=1 \
      -artifact_prefix="$artifacts/$name-" "$corpus" >"$artifacts/$name.log" 2>&1; then
    tail -n 60 "$artifacts/$name.log"
    echo "fuzz: $name: failed; the input is in $artifacts/ (keep it under tests/fuzz/regressions/$name/)"
    return 1
  fi
  echo "fuzz: $name: ${#kept[@]} kept crasher(s) clean, ${share} s from $(ls "$corpus" | wc -l) seed(s):" \
    "$(grep -E "^stat::number_of_executed_units" "$artifacts/$name.log" | tr -s ' ')"
}

failed=0
pids=()
for target in "${targets[@]}"; do
  fuzz_one "$target" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
[ "$failed" -eq 0 ] || { echo "fuzz: a target failed"; exit 1; }
echo "fuzz: all ${#targets[@]} target(s) clean"

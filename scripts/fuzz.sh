#!/usr/bin/env bash
# Builds the fuzzers (build-fuzz/, clang, -fsanitize=fuzzer,address,undefined)
# and runs each harness for a bounded time, starting from its corpus in
# fuzz/corpus/<harness>/. New inputs the fuzzer keeps go to
# build-fuzz/corpus/<harness>/, never into the tree; an input that breaks a
# property or crashes is written to build-fuzz/findings/<harness>/.
#   scripts/fuzz.sh [harness...]     (all of them by default)
#   VK_FUZZ_SECONDS=N                seconds per harness (default 40)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-fuzz"
seconds=${VK_FUZZ_SECONDS:-40}
harnesses=("$@")
((${#harnesses[@]})) || harnesses=(settings serial_plan scenario replies)

# Warnings are the normal build's business: clang's own do not stop the fuzzers.
"$root/scripts/setup.sh" "$build" -DVK_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DVK_WERROR=OFF

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for harness in "${harnesses[@]}"; do
  program="$build/fuzz/fuzz_$harness"
  [ -x "$program" ] || { echo "fuzz: no harness '$harness'" >&2; exit 2; }
  work="$build/corpus/$harness"
  findings="$build/findings/$harness"
  mkdir -p "$work" "$findings"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$findings/")
  [ -f "$root/fuzz/dict/$harness.dict" ] && options+=(-dict="$root/fuzz/dict/$harness.dict")
  echo "fuzz: $harness for ${seconds}s" >&2
  if ! "$program" "${options[@]}" "$work" "$root/fuzz/corpus/$harness" >"$build/$harness.log" 2>&1; then
    failed+=("$harness")
    echo "fuzz: $harness FAILED; the input is in $findings/, the log in $build/$harness.log" >&2
    grep -E '^(property failed|SUMMARY|==[0-9]+==ERROR)' "$build/$harness.log" | head -5 >&2 || true
  else
    grep -E '^(stat::number_of_executed_units|Done)' "$build/$harness.log" | tail -1 >&2 || true
  fi
done
if ((${#failed[@]})); then
  echo "fuzz: failed: ${failed[*]} (an input that fails on today's code goes to fuzz/pending/, see its README)" >&2
  exit 1
fi
echo "fuzz: no failures" >&2

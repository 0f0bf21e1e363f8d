#!/usr/bin/env bash
# fuzz/run.sh [SECONDS] [TARGET...]: builds the libFuzzer binaries with clang and runs each
# target (default: all) for SECONDS (default 60), one after the other, at low priority.
# Seeds come from fuzz/corpus/<target>; the growing corpus, crashes, time-outs and logs go to a
# scratch folder ($FUZZ_WORK, default /tmp/webmaster-fuzz), never into the repository.
# Inputs up to 128 KB; one input running past 10 s is reported as a time-out: a linear run of
# 128 KB takes milliseconds even sanitized, a quadratic one seconds. Extra libFuzzer flags may be
# given in $FUZZ_FLAGS. Exit status 1 when any target found something.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_parse fuzz_html2text fuzz_density fuzz_swap fuzz_searxng)
build="${FUZZ_BUILD:-$top/build-fuzz}"
work="${FUZZ_WORK:-/tmp/webmaster-fuzz}"

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
  -DWEBMASTER_GUI=OFF -DWEBMASTER_LIBFUZZER=ON >/dev/null
nice cmake --build "$build" -j2 --target "${targets[@]}"

found=0
for target in "${targets[@]}"; do
  dir="$work/$target"
  mkdir -p "$dir/corpus" "$dir/crashes"
  cp -n "$top/fuzz/corpus/$target/"* "$dir/corpus/" 2>/dev/null || true
  echo "== $target: ${seconds}s, corpus $dir/corpus, findings in $dir/crashes"
  status=0
  nice -n 10 "$build/fuzz/$target" "$dir/corpus" \
    -dict="$top/fuzz/html.dict" -max_len=131072 -timeout=10 -rss_limit_mb=2048 ${FUZZ_FLAGS:-} \
    -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$dir/crashes/" \
    >"$dir/log" 2>&1 || status=$?
  grep -E '^#[0-9]+[[:space:]]+DONE|^stat::number_of_executed_units|^stat::average_exec_per_sec|^stat::peak_rss_mb' \
    "$dir/log" || true
  findings=$(find "$dir/crashes" -type f | wc -l)
  if [ "$status" -ne 0 ] || [ "$findings" -gt 0 ]; then
    echo "$target: exit $status, $findings finding(s) in $dir/crashes; see $dir/log"
    found=1
  else
    echo "$target: clean"
  fi
done
exit $found

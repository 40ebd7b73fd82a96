#!/usr/bin/env bash
# tidewell calc over the 100 timesteps of the 1,000,000-triangle benchmark file
# of bench_RvxuBridge (two element items, "Water level" and "Speed"), against
# CDO's expr on the same file, in one run; prints both wall times and the ratio.
#   bench/bench_calc.sh [build directory, default build/release]
set -euo pipefail
build=${1:-build/release}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
file=$dir/bench.rvxu
TW_BENCH_RVXU=$file "$build/bench/bench_RvxuBridge" --benchmark_filter=BM_Operators >/dev/null

seconds() { # the wall seconds of a command
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
ours=$(seconds "$build/tools/tidewell" calc "$file" "$dir/calc.rvxu" \
  --expr 'level2 = sqrt(Water_level^2 + Speed^2)')
theirs=$(seconds cdo -s -O expr,'level2=sqrt(Water_level*Water_level+Speed*Speed)' "$file" "$dir/cdo.nc")
printf 'tidewell calc  %6.2f s\ncdo expr       %6.2f s\nratio          %6.2f\n' "$ours" "$theirs" \
  "$(echo "$ours / $theirs" | bc -l)"

#!/usr/bin/env bash
# tidewell stats over the 100 timesteps of the 1,000,000-triangle benchmark
# file of bench_RvxuBridge (item 1, "Water level"), against CDO's timmin,
# timmax, timmean and timstd and NCO's ncra on the same item, in one run.
# Each command runs TW_RUNS times (default 5), the commands of one statistic
# taking turns; the median wall time and the median CPU time (user + system)
# are kept. Prints both and the ratios to the faster peer of each statistic,
# and all four in one pass against ncra's mean alone.
#   bench/bench_stats.sh [build directory, default build/release]
# TW_BENCH_RVXU names the benchmark file to use (made there when missing).
# NCO is optional (apt-get install nco): without ncra only CDO is compared.
set -euo pipefail
build=${1:-build/release}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
file=${TW_BENCH_RVXU:-$dir/bench.rvxu}
[ -f "$file" ] || TW_BENCH_RVXU=$file "$build/bench/bench_RvxuBridge" --benchmark_filter=BM_Operators >/dev/null 2>&1
runs=${TW_RUNS:-5}
have_ncra=0
command -v ncra >/dev/null && have_ncra=1

timed() { # appends "wall cpu" of one run of a command to the file $1
  local out=$1
  shift
  /usr/bin/time -o "$dir/time" -f '%e %U %S' "$@" >/dev/null 2>&1
  awk '{ print $1, $2 + $3 }' "$dir/time" >>"$out"
}
median() { # "wall cpu": the medians of a file of "wall cpu" lines
  local n
  n=$(wc -l <"$1")
  echo "$(sort -n -k1,1 "$1" | awk -v m=$(( (n + 1) / 2 )) 'NR == m { print $1 }')" \
       "$(sort -n -k2,2 "$1" | awk -v m=$(( (n + 1) / 2 )) 'NR == m { print $2 }')"
}
tw() { timed "$1" "$build/tools/tidewell" stats "$file" "$dir/tw.rvxu" --item 1 "${@:2}"; }
cdo_op() { timed "$1" cdo -s -O "$2" -selname,Water_level "$file" "$dir/cdo.nc"; }
ncra_op() { timed "$1" ncra -O -v Water_level "${@:2}" "$file" "$dir/nco.nc"; }

row() { # name, ours, theirs: wall and cpu seconds and their ratios
  read -r ow oc <<<"$2"
  read -r tw_ tc <<<"$3"
  printf '%-34s %6.2f s %6.2f s cpu   ratio %5.2f wall %5.2f cpu\n' "$1" "$ow" "$oc" \
    "$(echo "$ow / $tw_" | bc -l)" "$(echo "$oc / $tc" | bc -l)"
}
peer() { # the faster (by wall time) of two "wall cpu" pairs
  if [ -z "$2" ]; then echo "$1"; return; fi
  read -r a _ <<<"$1"; read -r b _ <<<"$2"
  if (( $(echo "$a <= $b" | bc -l) )); then echo "$1"; else echo "$2"; fi
}

printf 'load before: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
for stat in min max mean std; do
  rm -f "$dir"/{ours,cdo,nco}
  for _ in $(seq "$runs"); do
    tw "$dir/ours" "--$stat"
    cdo_op "$dir/cdo" "tim$stat"
    if [ "$have_ncra" = 1 ]; then
      case $stat in
        min) ncra_op "$dir/nco" -y min ;;
        max) ncra_op "$dir/nco" -y max ;;
        mean) ncra_op "$dir/nco" ;;
      esac # ncra has no standard deviation of its own
    fi
  done
  ours=$(median "$dir/ours")
  cdo=$(median "$dir/cdo")
  nco=""
  [ -f "$dir/nco" ] && nco=$(median "$dir/nco")
  printf '%-34s %6.2f s %6.2f s cpu\n' "cdo tim$stat" $cdo
  [ -n "$nco" ] && printf '%-34s %6.2f s %6.2f s cpu\n' "ncra ($stat)" $nco
  row "tidewell stats --$stat (to faster)" "$ours" "$(peer "$cdo" "$nco")"
  [ "$stat" = mean ] && mean_peer=${nco:-$cdo}
done
rm -f "$dir"/{ours,nco}
for _ in $(seq "$runs"); do
  tw "$dir/ours"
  if [ "$have_ncra" = 1 ]; then ncra_op "$dir/nco"; fi
done
[ -f "$dir/nco" ] && mean_peer=$(median "$dir/nco")
row "tidewell stats, all four (to mean)" "$(median "$dir/ours")" "$mean_peer"
printf 'load after: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"

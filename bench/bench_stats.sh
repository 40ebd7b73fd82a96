#!/usr/bin/env bash
# tidewell stats over the 100 timesteps of the 1,000,000-triangle benchmark
# file of bench_RvxuBridge (item 1, "Water level"), against CDO's timmin,
# timmax, timmean and timstd and NCO's ncra on the same item, in one run.
# Each command runs three times; the best wall time and the best CPU time
# (user + system) are kept. Prints both and the ratios to the faster peer of
# each statistic, and all four in one pass against ncra's mean alone.
#   bench/bench_stats.sh [build directory, default build/release]
# NCO is optional (apt-get install nco): without ncra only CDO is compared.
set -euo pipefail
build=${1:-build/release}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
file=$dir/bench.rvxu
TW_BENCH_RVXU=$file "$build/bench/bench_RvxuBridge" --benchmark_filter=BM_Operators >/dev/null 2>&1
have_ncra=0
command -v ncra >/dev/null && have_ncra=1

best() { # "wall cpu": the best of three runs of a command
  local wall=999999 cpu=999999 w c
  for _ in 1 2 3; do
    /usr/bin/time -o "$dir/time" -f '%e %U %S' "$@" >/dev/null 2>&1
    read -r w c < <(awk '{ print $1, $2 + $3 }' "$dir/time")
    wall=$(echo "if ($w < $wall) $w else $wall" | bc -l)
    cpu=$(echo "if ($c < $cpu) $c else $cpu" | bc -l)
  done
  echo "$wall $cpu"
}
tw() { best "$build/tools/tidewell" stats "$file" "$dir/tw.rvxu" --item 1 "$@"; }
cdo_op() { best cdo -s -O "$1" -selname,Water_level "$file" "$dir/cdo.nc"; }
ncra_op() { best ncra -O -v Water_level "$@" "$file" "$dir/nco.nc"; }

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
  ours=$(tw "--$stat")
  cdo=$(cdo_op "tim$stat")
  nco=""
  if [ "$have_ncra" = 1 ]; then
    case $stat in
      min) nco=$(ncra_op -y min) ;;
      max) nco=$(ncra_op -y max) ;;
      mean) nco=$(ncra_op) ;;
    esac # ncra has no standard deviation of its own
  fi
  printf '%-34s %6.2f s %6.2f s cpu\n' "cdo tim$stat" $cdo
  [ -n "$nco" ] && printf '%-34s %6.2f s %6.2f s cpu\n' "ncra ($stat)" $nco
  row "tidewell stats --$stat (to faster)" "$ours" "$(peer "$cdo" "$nco")"
  [ "$stat" = mean ] && mean_peer=${nco:-$cdo}
done
row "tidewell stats, all four (to mean)" "$(tw)" "$mean_peer"
printf 'load after: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"

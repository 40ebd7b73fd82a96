#!/bin/sh
# The tidewell command on UGRID files of other models (written by
# make_ugrid_fixtures.py): info lists what is not read, probe, calc and stats
# read them, a refused file fails with one line, and convert makes .rvxu
# files that xarray reads back equal, and a .mesh file of a flat one.
# Arguments: the program, Debian's python3, this folder.
tidewell=$1
python=$2
here=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; for f in "$dir"/out "$dir"/err; do echo "--- $f"; cat "$f"; done; exit 1; }

"$python" "$here/make_ugrid_fixtures.py" "$dir" >"$dir/out" 2>"$dir/err" || fail "fixture script exited $?"

"$tidewell" info "$dir/utm_netcdf4.nc" >"$dir/out" 2>"$dir/err" || fail "info exited $?"
for expected in "CF/UGRID mesh results of other models" "projection: EPSG:32632" "timesteps: 3" \
    "mesh:       6 nodes, 3 elements, 0 layers" "water level" "on nodes" "not read:" \
    "variable 'mesh2d_q1': on the edges of mesh 'mesh2d'"; do
  grep -qF "$expected" "$dir/out" || fail "info: no '$expected'"
done

"$tidewell" info "$dir/calendar360.nc" >"$dir/out" 2>"$dir/err"; status=$?
[ $status -eq 1 ] && [ "$(wc -l <"$dir/err")" -eq 1 ] || fail "refused file: exit $status"
grep -qF "calendar360.nc: time variable 'time' has calendar '360_day'" "$dir/err" || fail "refused file: message"

printf 'x,y\n512350,6123420\n' >"$dir/points.csv"
"$tidewell" probe "$dir/utm_netcdf4.nc" --item 1 --points "$dir/points.csv" --all >"$dir/out" 2>"$dir/err" ||
  fail "probe exited $?"
[ "$(tail -1 "$dir/out")" = "1,512350,6123420,,2,2026-03-14T08:00:00,2" ] || fail "probe: last row"

"$tidewell" calc "$dir/utm_netcdf4.nc" "$dir/calc.rvxu" --expr 'twice = water_level * 2' >"$dir/out" 2>"$dir/err" ||
  fail "calc exited $?"
"$tidewell" probe "$dir/calc.rvxu" --item 1 --points "$dir/points.csv" --timestep 1 >"$dir/out" 2>"$dir/err" ||
  fail "probe of calc's result exited $?"
[ "$(tail -1 "$dir/out")" = "1,512350,6123420,,1,2026-03-14T07:00:00,3" ] || fail "calc: value"
"$tidewell" calc "$dir/utm_netcdf4.nc" "$dir/calc.nc" --expr 'x = 1' >"$dir/out" 2>"$dir/err" &&
  fail "calc into .nc succeeded"
grep -qF "calc writes its input's format (.rvxu)" "$dir/err" || fail "calc into .nc: message"

"$tidewell" stats "$dir/utm_netcdf4.nc" "$dir/stats.rvxu" --item 1 >"$dir/out" 2>"$dir/err" || fail "stats exited $?"
"$tidewell" probe "$dir/stats.rvxu" --item 2 --points "$dir/points.csv" >"$dir/out" 2>"$dir/err" ||
  fail "probe of the statistics exited $?"
[ "$(tail -1 "$dir/out" | cut -d, -f7)" = "2" ] || fail "stats: maximum"

for name in utm_netcdf4 lonlat_one_based_classic wkt_only_offset64 xarray flat_cdf5; do
  "$tidewell" convert "$dir/$name.nc" "$dir/$name.rvxu" >"$dir/out" 2>"$dir/err" || fail "convert $name exited $?"
  "$python" "$here/check_ugrid_round_trip.py" "$dir/$name.nc" "$dir/$name.rvxu" >"$dir/out" 2>"$dir/err" ||
    fail "$name: the .rvxu file differs"
done
"$tidewell" convert "$dir/flat_cdf5.nc" "$dir/flat.mesh" >"$dir/out" 2>"$dir/err" || fail "convert to .mesh exited $?"
"$tidewell" info "$dir/flat.mesh" >"$dir/out" 2>"$dir/err" || fail "info of the .mesh file exited $?"
grep -qF "mesh:       6 nodes, 4 elements, 0 layers" "$dir/out" || fail ".mesh: not the mesh"
echo "tidewell on UGRID files: all checks passed"

#!/bin/sh
# Runs `tidewell probe` (first argument: the program) on the example mesh
# (second argument: the mesh fixtures) converted to rvxu: values at element
# centres are the means of the elements' node values, the same points given
# in longitude and latitude (converted by cs2cs) give the same values, points
# outside are empty, and wrong requests fail with one line.
tidewell=$1
data=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; for f in "$dir"/out "$dir"/err; do echo "--- $f"; cat "$f"; done; exit 1; }

"$tidewell" convert "$data/estuary.mesh" "$dir/estuary.rvxu" >"$dir/out" 2>"$dir/err" || fail "mesh to rvxu exited $?"

# The centres of the first ten elements and the means of their node values.
awk 'NR == 1 { n = $1; next }
     NR <= n + 1 { x[$1] = $2; y[$1] = $3; z[$1] = $4; next }
     NR == n + 2 { next }
     NR <= n + 12 { printf "%.6f,%.6f,%.9g\n", (x[$2] + x[$3] + x[$4]) / 3, (y[$2] + y[$3] + y[$4]) / 3,
                    (z[$2] + z[$3] + z[$4]) / 3 }' "$data/estuary.mesh" >"$dir/centres"
{ echo "x,y"; cut -d, -f1,2 "$dir/centres"; echo "1000,1000"; } >"$dir/points.csv"
"$tidewell" probe "$dir/estuary.rvxu" --item 1 --points "$dir/points.csv" >"$dir/out" 2>"$dir/err" ||
  fail "probe exited $?"
[ "$(head -1 "$dir/out")" = "point,x,y,z,timestep,time,Bathymetry" ] || fail "header line"
[ "$(wc -l <"$dir/out")" -eq 12 ] || fail "one row per point"
tail -n +2 "$dir/out" | head -10 | cut -d, -f7 | paste -d, "$dir/centres" - |
  awk -F, '{ d = $3 - $4; if (d < 0) d = -d; if ($4 == "" || d > 1e-5) { print "point " NR ": " $0; bad = 1 } }
           END { exit bad }' || fail "values at the element centres"
[ "$(tail -1 "$dir/out")" = "11,1000,1000,,0,," ] || fail "a point outside is empty"

# The same points in longitude and latitude.
cut -d, -f1,2 "$dir/centres" | tr , ' ' | cs2cs -f %.10f EPSG:32632 EPSG:4326 |
  awk '{ print $2 "," $1 }' >"$dir/geo" || fail "cs2cs (package proj-bin)"
{ echo "lon,lat"; cat "$dir/geo"; } >"$dir/geo.csv"
"$tidewell" probe "$dir/estuary.rvxu" --points "$dir/geo.csv" --crs EPSG:4326 --all >"$dir/out2" 2>"$dir/err" ||
  fail "probe with --crs exited $?"
tail -n +2 "$dir/out2" | cut -d, -f7 | paste -d, "$dir/centres" - |
  awk -F, '{ d = $3 - $4; if (d < 0) d = -d; if ($4 == "" || d > 1e-4) { print "point " NR ": " $0; bad = 1 } }
           END { exit bad }' || fail "values at the converted points"

# Wrong requests: one line on stderr, exit status 1.
printf 'x,y\n1,2\n3,north\n' >"$dir/bad.csv"
check() {
  expected=$1
  shift
  "$tidewell" probe "$dir/estuary.rvxu" "$@" >"$dir/out" 2>"$dir/err"; status=$?
  [ $status -eq 1 ] || fail "$*: exit $status"
  [ "$(wc -l <"$dir/err")" -eq 1 ] && grep -qF -e "$expected" "$dir/err" || fail "$*: no '$expected'"
}
check "bad.csv: line 3: 'north' is not a number" --points "$dir/bad.csv"
check "--crs: 'EPSG:999999' is not a CRS that PROJ knows" --points "$dir/points.csv" --crs EPSG:999999
check "estuary.rvxu: no item 2 (the file has 1 item)" --item 2 --points "$dir/points.csv"
check "estuary.rvxu: no timestep 3 (item 1 has 1 timestep)" --timestep 3 --points "$dir/points.csv"
check "nowhere.csv: cannot be read" --points "$dir/nowhere.csv"
check "points in 'NON-UTM' cannot be converted to the file's projection 'UTM-32'" --points "$dir/points.csv" \
  --crs NON-UTM
"$tidewell" probe "$dir/estuary.rvxu" --points "$dir/points.csv" --timestep 0 --all >"$dir/out" 2>"$dir/err"
[ $? -eq 2 ] || fail "--timestep with --all"
echo "tidewell probe: all checks passed"

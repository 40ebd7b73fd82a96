#!/bin/sh
# Runs `tidewell convert` (first argument: the program) on the example mesh
# (second argument: the mesh fixtures): .mesh to .rvxu and back must give the
# same nodes, values and elements; wrong requests fail with a reason.
tidewell=$1
data=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; for f in "$dir"/out "$dir"/err; do echo "--- $f"; cat "$f"; done; exit 1; }

"$tidewell" convert "$data/estuary.mesh" "$dir/estuary.rvxu" >"$dir/out" 2>"$dir/err" || fail "mesh to rvxu exited $?"
"$tidewell" info "$dir/estuary.rvxu" >"$dir/out" 2>"$dir/err" || fail "info on the rvxu file exited $?"
for expected in "timesteps: 1" "projection: UTM-32" "mesh:       45 nodes, 64 elements, 0 layers" \
    "Bathymetry" "100187" "on nodes"; do
  grep -qF "$expected" "$dir/out" || fail "no '$expected' in the report of the rvxu file"
done

"$tidewell" convert "$dir/estuary.rvxu" "$dir/back.mesh" --item 1 --timestep 0 >"$dir/out" 2>"$dir/err" ||
  fail "rvxu to mesh exited $?"
# Numbers compared as numbers (478000.0 and 478000 are the same coordinate);
# coordinates exactly, values at the single precision an rvxu item keeps.
normalise() {
  awk 'NR == 1 { n = $1 }
       { for (i = 1; i <= NF; ++i)
           if ($i ~ /^-?[0-9.]+([eE][-+]?[0-9]+)?$/)
             $i = sprintf(NR > 1 && NR <= n + 1 && i == 4 ? "%.7g" : "%.17g", $i)
         print }' "$1"
}
normalise "$data/estuary.mesh" >"$dir/expected"
normalise "$dir/back.mesh" >"$dir/actual"
# The element type of the header line is always written as 21.
sed -i '47s/ [0-9]*$/ 21/' "$dir/expected"
cmp -s "$dir/expected" "$dir/actual" || { diff "$dir/expected" "$dir/actual" | head; fail "the round trip changed the mesh"; }

"$tidewell" convert "$dir/estuary.rvxu" "$dir/x.mesh" --item 2 >"$dir/out" 2>"$dir/err"; status=$?
[ $status -eq 1 ] && grep -qF "no item 2 at timestep 0" "$dir/err" || fail "missing item: exit $status"
"$tidewell" convert "$data/estuary.mesh" "$dir/x.mesh" >"$dir/out" 2>"$dir/err"; status=$?
[ $status -eq 1 ] && grep -qF "only .mesh to .rvxu, .rvxu to .mesh and UGRID .nc to .rvxu or .mesh" "$dir/err" || fail "mesh to mesh: exit $status"
"$tidewell" convert "$dir/estuary.rvxu" "$dir/x.mesh" --layer 1 >"$dir/out" 2>"$dir/err"; status=$?
[ $status -eq 2 ] || fail "unknown option: exit $status"
# A bad option value is named with what was given, on one line before the usage.
for bad in "--item abc" "--item 0" "--timestep -1" "--timestep 1.5"; do
  # shellcheck disable=SC2086
  "$tidewell" convert "$dir/estuary.rvxu" "$dir/x.mesh" $bad >"$dir/out" 2>"$dir/err"; status=$?
  [ $status -eq 2 ] && head -1 "$dir/err" | grep -qF "tidewell: ${bad% *}: '${bad#* }' is not a whole number" ||
    fail "$bad: exit $status"
done
# A file is opened by what it holds: an rvxu file renamed .rvx2 is refused.
cp "$dir/estuary.rvxu" "$dir/renamed.rvx2"
"$tidewell" info "$dir/renamed.rvx2" >"$dir/out" 2>"$dir/err"; status=$?
[ $status -eq 1 ] && grep -qF "renamed.rvx2: the content is of format 'rvxu'" "$dir/err" || fail "renamed file: exit $status"
rm -f "$dir/renamed.rvx2" "$dir/out" "$dir/err"
ls "$dir" | grep -q '^tw_' && fail "temporary files left behind"
echo "tidewell convert: all checks passed"

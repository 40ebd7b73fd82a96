#!/bin/sh
# Runs `tidewell` (first argument) on the mesh fixtures (second argument) and
# checks its output and exit status.
tidewell=$1
data=$2
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
fail() { echo "FAIL: $*"; echo "--- stdout"; cat "$out"; echo "--- stderr"; cat "$err"; exit 1; }

"$tidewell" info "$data/estuary.mesh" >"$out" 2>"$err" || fail "info on estuary.mesh exited $?"
for expected in "title:       Bathymetry" "kind:      undefined" "timesteps: 1" "projection: UTM-32" \
    "mesh:       45 nodes, 64 elements, 0 layers" "items: 1" "Bathymetry" "100187" "on nodes" "undefined 10"; do
  grep -qF "$expected" "$out" || fail "no '$expected' in the report"
done

"$tidewell" info "$data/truncated.mesh" >"$out" 2>"$err"; status=$?
[ $status -eq 1 ] || fail "broken file: exit $status, expected 1"
[ "$(wc -l <"$err")" -eq 1 ] || fail "broken file: the message is not one line"
grep -qF "truncated.mesh: line 10: element 3 lists 1 node id, the header says 3" "$err" ||
  fail "broken file: the message lacks file, the short line or what is wrong there"

# Counts of one are singular.
one=$(mktemp --suffix=.mesh)
trap 'rm -f "$out" "$err" "$one"' EXIT
printf '3 NON-UTM\n1 0 0 0 0\n2 1 0 0 0\n3 0 1 0 0\n1 3 21\n1 1 2 3\n' >"$one"
"$tidewell" info "$one" >"$out" 2>"$err" || fail "info on a one-triangle mesh exited $?"
grep -qF "mesh:       3 nodes, 1 element, 0 layers" "$out" || fail "one triangle: not '1 element'"

"$tidewell" info "$data/estuary.txt" >"$out" 2>"$err"; status=$?
[ $status -eq 1 ] && grep -qF "unknown file type" "$err" || fail "unknown extension: exit $status"

"$tidewell" >"$out" 2>"$err"; status=$?
[ $status -eq 2 ] && grep -qF "usage: tidewell info FILE" "$err" || fail "no arguments: exit $status"
"$tidewell" --help >"$out" 2>"$err" && grep -qF ".mesh" "$out" || fail "--help"
echo "tidewell info: all checks passed"

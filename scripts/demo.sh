#!/usr/bin/env bash
# Installs what is missing, builds Tidewell and shows what the example estuary
# mesh holds with `tidewell info`. Other files: scripts/demo.sh FILE...
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh release >/dev/null
files=("$@")
[ ${#files[@]} -gt 0 ] || files=(tests/data/mesh/estuary.mesh)
for file in "${files[@]}"; do
  echo "\$ tidewell info $file"
  build/release/tools/tidewell info "$file"
done

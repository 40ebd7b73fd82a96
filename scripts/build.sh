#!/usr/bin/env bash
# Configures and builds one flavour of Tidewell.
#   scripts/build.sh [release|sanitize]   (default: release)
# The build tree is build/<flavour>; warnings are errors in both flavours.
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
case "$flavour" in
  release)  opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDEWELL_SANITIZE=OFF -DTIDEWELL_BENCH=ON) ;;
  sanitize) opts=(-DCMAKE_BUILD_TYPE=Debug -DTIDEWELL_SANITIZE=ON -DTIDEWELL_BENCH=OFF) ;;
  *) echo "unknown flavour '$flavour' (release or sanitize)" >&2; exit 2 ;;
esac

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

cmake -S . -B "build/$flavour" "${generator[@]}" -DTIDEWELL_WERROR=ON "${opts[@]}" >/dev/null
cmake --build "build/$flavour" -j "${TW_JOBS:-2}"

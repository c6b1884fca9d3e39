#!/usr/bin/env bash
# check_gltf.js itself: without the validator it is skipped (status 77) and
# says why and how to install it, or fails when told the validator is
# required; with the validator it finds glTF files whatever the case of their
# names, as the engine opens them, and faults a broken one.
#
#   check_gltf_test.sh <node> <checkout> <ON|OFF: the validator is required>
set -uo pipefail
node="$1"
checkout="$2"
required="${3:-OFF}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

check() { # description, then a command that must succeed
  local what="$1"
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
said() { grep -qF -- "$1" "$work/out"; }

# The check run from a folder with no validator beside it or above it.
mkdir "$work/bare" "$work/repo"
cp "$checkout/tools/gltf_check/check_gltf.js" "$checkout/tools/gltf_check/invalid_on_purpose.txt" "$work/bare/"
bare() { HOME="$work" NODE_PATH="" "$node" "$work/bare/check_gltf.js" "$@" >"$work/out" 2>&1; }
bare "$work/repo"
check "without the validator the check is skipped (status 77, got $?)" test "$?" = 77
check "a skip says why" said "SKIPPED: the glTF validator is not installed in $work/bare"
check "a skip says how to install it" said "scripts/deps installs it, or: npm ci --prefix $work/bare"
bare --require "$work/repo"
check "required, a missing validator fails (status 1, got $?)" test "$?" = 1
check "the failure says why" said "the glTF validator is not installed in $work/bare"

# A checkout of two names no lower-case pattern finds: a valid model and a
# glTF without its asset, which the format requires.
if [ ! -d "$checkout/tools/gltf_check/node_modules/gltf-validator" ]; then
  if [ "$required" = ON ]; then
    echo "FAILED: the glTF validator is not installed in $checkout/tools/gltf_check (scripts/deps installs it)"
    exit 1
  fi
  [ "$failures" = 0 ] || exit 1
  echo "SKIPPED: the glTF validator is not installed in $checkout/tools/gltf_check;" \
    "scripts/deps installs it, or: npm ci --prefix $checkout/tools/gltf_check"
  exit 77
fi
git -C "$work/repo" init -q
cp "$checkout/client/tests/maps/crate_cylinder/map.glb" "$work/repo/Crate.GLB"
echo '{}' >"$work/repo/Broken.Gltf"
"$node" "$checkout/tools/gltf_check/check_gltf.js" --require "$work/repo" >"$work/out" 2>&1
check "a broken file fails the check (status 1, got $?)" test "$?" = 1
check "an upper-case .GLB is checked" said "Crate.GLB: 0 errors"
check "a mixed-case .Gltf is checked and faulted" grep -qE '^Broken.Gltf: [1-9][0-9]* errors' "$work/out"
check "both files are counted" said "check_gltf: 2 files, 1 at fault"

if [ "$failures" != 0 ]; then
  echo "check_gltf.js printed:"
  cat "$work/out"
  exit 1
fi

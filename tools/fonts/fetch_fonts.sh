#!/usr/bin/env bash
# Fetches the HUD's two Exo 2 faces and the headline lettering face from the
# npm packages that carry them, unpacks their WOFF2 files into TrueType with
# woff2_decompress (Debian `woff2`) and writes them with their OFL licence
# texts into data/. The results are committed, so builds never need npm; run
# this only to refresh them. The versions are pinned so that a run gives the
# same files.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
exo_version=5.3.0
black_ops_version=5.3.0

for tool in npm tar woff2_decompress; do
  command -v "$tool" >/dev/null || { echo "fetch_fonts: $tool is missing (woff2_decompress comes with Debian's woff2)" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

unpack() {  # package version folder
  (cd "$work" && npm pack --silent "$1@$2" >/dev/null)
  mkdir -p "$work/$3"
  tar -xzf "$work"/*"$(basename "$1")"-"$2".tgz -C "$work/$3"
}

unpack @fontsource/exo-2 "$exo_version" exo
unpack @fontsource/black-ops-one "$black_ops_version" blackops

to_ttf() {  # woff2 file, destination ttf
  local tmp="$work/$(basename "$1")"
  cp "$1" "$tmp"
  woff2_decompress "$tmp"
  local made="${tmp%.woff2}.ttf"
  [ -s "$made" ] || { echo "fetch_fonts: woff2_decompress made nothing of $1" >&2; exit 1; }
  mkdir -p "$(dirname "$2")"
  cp "$made" "$2.tmp" && mv "$2.tmp" "$2"
}

exo="$work/exo/package/files"
to_ttf "$exo/exo-2-latin-700-italic.woff2" "$here/data/fonts/Exo2-BoldItalic.ttf"
to_ttf "$exo/exo-2-latin-600-normal.woff2" "$here/data/fonts/Exo2-SemiBold.ttf"
cp "$work/exo/package/LICENSE" "$here/data/fonts/LICENSE-Exo2.txt"

brand="$here/data/brand/Velarkin-Brand-Package/07-Fonts"
to_ttf "$work/blackops/package/files/black-ops-one-latin-400-normal.woff2" "$brand/BlackOpsOne-Regular.ttf"
cp "$work/blackops/package/LICENSE" "$brand/LICENSE-BlackOpsOne.txt"

echo "fetch_fonts: wrote data/fonts/Exo2-BoldItalic.ttf, data/fonts/Exo2-SemiBold.ttf and $brand/BlackOpsOne-Regular.ttf"

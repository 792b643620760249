#!/usr/bin/env bash
# Fetches the real colour clip the allocation tests measure on (a short 320x240 4:2:0 video shipped by
# a Debian package) into footage/, which git ignores. Does nothing when it is there; never fails the
# build: a test without it says so and skips.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dest=$root/footage
[ -f "$dest/realshort.mp4" ] && exit 0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(
  cd "$work" &&
    apt-get download -q python3-imageio >/dev/null 2>&1 &&
    dpkg -x python3-imageio_*.deb x &&
    mkdir -p "$dest" &&
    cp "$(find x -name realshort.mp4 | head -1)" "$dest/realshort.mp4"
) || echo "fetch_footage: python3-imageio could not be fetched; the tests on real footage will skip" >&2
exit 0

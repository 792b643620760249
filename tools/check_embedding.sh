#!/usr/bin/env bash
# Another project taking this one, both ways a CMake project can (tests/embedding/ is that project):
# with find_package, after `cmake --install` of BUILD_DIR into a temporary prefix, and with
# add_subdirectory of the source tree, as a shared library (BUILD_SHARED_LIBS=ON), whose exports are
# checked. Each build of the little project is run; embedded, the project must build its library alone.
# Run by `make check-install` as ./tools/check_embedding.sh [BUILD_DIR]; JOBS sets the parallel jobs.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-build}" && pwd)
JOBS=${JOBS:-2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# build_and_run NAME CMAKE_ARGUMENTS...: configure and build the little project, then run it.
build_and_run() {
  local name=$1
  shift
  if ! { cmake -S "$ROOT/tests/embedding" -B "$work/$name" -DCMAKE_BUILD_TYPE=Release "$@" &&
         cmake --build "$work/$name" -j "$JOBS"; } >"$work/$name.log" 2>&1; then
    tail -n 30 "$work/$name.log" >&2
    echo "check_embedding: the $name build failed" >&2
    exit 1
  fi
  "$work/$name/embedding_check" | sed "s/^embedding_check:/check_embedding: $name:/"
}

cmake --install "$BUILD" --prefix "$work/prefix" >/dev/null
build_and_run package -DLG_TAKE=package -DCMAKE_PREFIX_PATH="$work/prefix"

build_and_run subdirectory -DLG_TAKE=subdirectory -DLG_SOURCE="$ROOT" -DBUILD_SHARED_LIBS=ON
library=$(find "$work/subdirectory" -name 'liblossy_gray.so' | head -1)
[ -n "$library" ] || { echo "check_embedding: BUILD_SHARED_LIBS=ON built no liblossy_gray.so" >&2; exit 1; }
"$ROOT/tools/check_exports.sh" "$library" | sed 's/^check_exports:/check_embedding: subdirectory:/'

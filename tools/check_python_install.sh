#!/usr/bin/env bash
# Installs the Python package with pip from this repository (offline, on the archive's numpy, setuptools
# and pybind11) into a temporary virtual environment, then runs the package's tests from outside the
# repository against that installed copy, comparing with clip3d from BUILD_DIR.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 -m venv --system-site-packages "$work/env"
CMAKE_BUILD_PARALLEL_LEVEL=${JOBS:-2} "$work/env/bin/pip" install --quiet --no-build-isolation --no-index "$ROOT"
cp -r "$ROOT/python/tests" "$work/tests"
cd "$work"
where=$(env -u PYTHONPATH "$work/env/bin/python" -c 'import lossy_gray; print(lossy_gray.__file__)')
case "$where" in
  "$work/env/"*) echo "check_python_install: lossy_gray from $where" ;;
  *) echo "check_python_install: lossy_gray imported from $where, not the installed copy" >&2; exit 1 ;;
esac
env -u PYTHONPATH LG_CLIP3D="$BUILD/clip3d" LG_SOURCE_DIR="$ROOT" \
  "$work/env/bin/python" -m pytest -q -p no:cacheprovider tests

#!/usr/bin/env bash
# The Python package installed as its users install it, offline, each install checked from outside the
# repository with the interpreter a user of it runs:
#  1. the README's lines (examples/install_python.sh offline): a virtual environment on the archive's
#     python3 and its numpy and pybind11; its version is the library header's, and the package's tests run
#     against that copy, comparing with clip3d from BUILD_DIR;
#  2. `make python-install` (tools/python_install.sh) in an activated environment: into that environment;
#  3. a plain environment (none of the system's packages): python-install says what it lacks. The build
#     itself works there (setuptools and wheel from the archive's wheel files, pybind11 through CMake), and the
#     import names the missing numpy, which offline cannot come to such an environment; online, pip fetches
#     it (examples/install_python.sh online).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CMAKE_BUILD_PARALLEL_LEVEL=${JOBS:-2}
# No variable of the caller's points at another copy of the package.
unset PYTHONPATH PYTHONHOME VIRTUAL_ENV
fail() { echo "check_python_install: $*" >&2; exit 1; }

header_version=$(sed -n 's/^#define LG_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\).*/\2/p' \
                 "$ROOT/include/lossy_gray/lossy_gray.h" | paste -sd.)

echo "check_python_install: 1. the README's offline lines"
(cd "$ROOT" && VENV="$work/env" ./examples/install_python.sh offline)
cd "$work"
read -r where package_version metadata_version < <("$work/env/bin/python" -c \
  'import importlib.metadata as m, lossy_gray as g; print(g.__file__, g.__version__, m.version("lossy_gray"))')
case "$where" in
  "$work/env/"*) echo "check_python_install: lossy_gray $package_version from $where" ;;
  *) fail "lossy_gray imported from $where, not the installed copy" ;;
esac
[ "$package_version" = "$header_version" ] && [ "$metadata_version" = "$header_version" ] ||
  fail "versions: library $package_version, package metadata $metadata_version, header $header_version"
cp -r "$ROOT/python/tests" "$work/tests"
LG_CLIP3D="$BUILD/clip3d" LG_SOURCE_DIR="$ROOT" "$work/env/bin/python" -m pytest -q -p no:cacheprovider tests

echo "check_python_install: 2. make python-install in an activated environment"
/usr/bin/python3 -m venv --system-site-packages "$work/user"
(cd "$ROOT" && PATH="$work/user/bin:$PATH" env -u PYTHON make --no-print-directory python-install)
"$work/user/bin/python" -c 'import lossy_gray, sys; assert lossy_gray.__file__.startswith(sys.prefix), lossy_gray.__file__'

echo "check_python_install: 3. a plain environment"
/usr/bin/python3 -m venv "$work/plain"
if said=$(cd "$ROOT" && PYTHON="$work/plain/bin/python" ./tools/python_install.sh 2>&1); then
  fail "python-install went on in an environment without numpy"
fi
case "$said" in
  *"lacks "*numpy*"make python-install PYTHON="*) echo "check_python_install: python-install said: ${said%%$'\n'*}" ;;
  *) fail "python-install's message names no missing numpy: $said" ;;
esac
"$work/plain/bin/pip" install --quiet --no-index --find-links /usr/share/python-wheels wheel
(cd "$ROOT" && "$work/plain/bin/pip" install --quiet --no-build-isolation --no-index --no-deps .)
if said=$("$work/plain/bin/python" -c 'import lossy_gray' 2>&1); then
  fail "lossy_gray imported without numpy"
fi
case "$said" in
  *"lossy_gray needs numpy"*) echo "check_python_install: the plain environment built the package; its import says: lossy_gray needs numpy" ;;
  *) fail "the import without numpy said: $said" ;;
esac
echo "check_python_install: all three installs checked"

#!/usr/bin/env bash
# `make python-install`: the Python package into the interpreter PYTHON (default: the python3 the user
# runs, a virtual environment's when one is active), offline, built with the numpy, setuptools, wheel and
# pybind11 that interpreter already has. When it lacks one, says which and how to get it, and stops.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PYTHON=${PYTHON:-python3}
if ! command -v "$PYTHON" >/dev/null 2>&1; then
  echo "python-install: there is no interpreter '$PYTHON'; name one: make python-install PYTHON=/path/to/python3" >&2
  exit 1
fi
# What the offline build needs: pip, setuptools and wheel to build, numpy to run, Python's headers, and
# pybind11 (its Python package, or its CMake files from the system's pybind11-dev). Then how pip must be told
# to install there: a system interpreter marked as managed by its package manager needs an explicit yes.
report=$("$PYTHON" - <<'CHECK'
import importlib.util, os, sys, sysconfig
missing = [m for m in ("pip", "setuptools", "wheel", "numpy") if importlib.util.find_spec(m) is None]
if not os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")):
    missing.append("Python's headers (Python.h)")
cmake_dirs = [os.path.join(p, d, "cmake", "pybind11") for p in ("/usr", "/usr/local") for d in ("lib", "share")]
if importlib.util.find_spec("pybind11") is None and not any(os.path.isdir(d) for d in cmake_dirs):
    missing.append("pybind11")
in_venv = sys.prefix != sys.base_prefix
managed = os.path.exists(os.path.join(sysconfig.get_path("stdlib"), "EXTERNALLY-MANAGED"))
print(sys.executable, sys.version.split()[0], int(managed and not in_venv), ", ".join(missing), sep="|")
CHECK
)
IFS='|' read -r interpreter version managed missing <<<"$report"
named="$PYTHON ($interpreter, Python $version)"
[ "$PYTHON" = "$interpreter" ] && named="$interpreter (Python $version)"
if [ -n "$missing" ]; then
  cat >&2 <<MESSAGE
python-install: $named lacks $missing,
which the offline build takes from the interpreter itself. Either install them into it (Debian's
/usr/bin/python3: tools/setup.sh installs python3-numpy, pybind11-dev, python3-dev and the rest; another
interpreter: $PYTHON -m pip install numpy pybind11 setuptools wheel), or name an interpreter that has
them: make python-install PYTHON=/usr/bin/python3, or build online with the package index:
$PYTHON -m pip install .
MESSAGE
  exit 1
fi
echo "python-install: into $interpreter (Python $version)"
# pip of any version ignores option variables it does not know; these two it knows from 22.1 and 23.0.1 on.
export PIP_ROOT_USER_ACTION=ignore
if [ "$managed" = 1 ]; then
  echo "python-install: $interpreter is the system's (managed by its package manager): installing beside its packages"
  export PIP_BREAK_SYSTEM_PACKAGES=1
fi
cd "$ROOT"
exec "$PYTHON" -m pip install --no-build-isolation --no-index .

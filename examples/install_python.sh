#!/bin/sh
# The README's lines that install the Python package into a virtual environment, run from the repository's
# root. `offline`: on Debian's numpy, setuptools, wheel and pybind11 (python3-numpy, python3-setuptools,
# python3-wheel, pybind11-dev, python3-dev, python3-venv), seen through --system-site-packages; nothing is
# fetched. `online`: a plain environment; pip fetches the build's setuptools, wheel and pybind11 and the
# package's numpy from the package index. VENV names the environment (default .venv).
set -eu
VENV=${VENV:-.venv}
case ${1:-offline} in
offline)
  /usr/bin/python3 -m venv --system-site-packages "$VENV"
  "$VENV/bin/pip" install --no-build-isolation --no-index .
  ;;
online)
  python3 -m venv "$VENV"
  "$VENV/bin/pip" install .
  ;;
*)
  echo "usage: examples/install_python.sh [offline|online]" >&2
  exit 2
  ;;
esac
"$VENV/bin/python" -c 'import lossy_gray; print("lossy_gray", lossy_gray.__version__)'

#!/usr/bin/env bash
# The main job on built-in sample data: write the sample sequence and run the coder on it.
set -euo pipefail
BUILD=${1:-build}
echo "demo: not complete yet"

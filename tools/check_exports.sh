#!/usr/bin/env bash
# Checks that a shared build of the library exports its public interface and nothing else: the C names
# and the C++ header's calls. Run by check_install.sh and check_embedding.sh as tools/check_exports.sh
# LIBRARY (a liblossy_gray.so); prints how many names it exports.
set -euo pipefail
library=$1
leaks=$(nm -D --defined-only "$library" | awk '{print $3}' | c++filt |
  grep -v -E '^(lg_[a-z0-9_]+|lossy_gray::[A-Za-z_]+(::[A-Za-z_~]+)?(\[abi:cxx11\])?\(.*|(typeinfo|typeinfo name|vtable) for lossy_gray::Error)$' || true)
if [ -n "$leaks" ]; then
  echo "check_exports: $library exports internal names:" >&2
  echo "$leaks" >&2
  exit 1
fi
echo "check_exports: $(nm -D --defined-only "$library" | wc -l) exported names, all public"

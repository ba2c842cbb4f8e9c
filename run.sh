#!/usr/bin/env bash
# Installs what is needed, builds everything and starts Kestrel Flash Tool.
#   ./run.sh --demo   the same with a simulated gateway and a sample update
#                     file (scripts/demo.sh), no device needed
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
cmake -S . -B build/normal -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/normal -j"$(nproc)"
if [ "${1:-}" = "--demo" ]; then
  shift
  exec bash scripts/demo.sh build/normal "$@"
fi
if [ -x build/normal/tools/kestrel-flash/kestrel-flash ]; then
  exec build/normal/tools/kestrel-flash/kestrel-flash "$@"
fi
echo "run.sh: the build did not produce build/normal/tools/kestrel-flash/kestrel-flash; see the messages above." >&2
exit 1

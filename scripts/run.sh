#!/usr/bin/env bash
# Sets up a fresh machine, builds the programs, prepares a data folder if none exists and
# starts the evaluation program on it.
#   PELMORA_DATA     data folder (default: ./data in the checkout)
#   BUILD_DIR        build folder (default: ./build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target pelmora pelmora_install

data=${PELMORA_DATA:-$root/data}
# The machine settings file names the data folder, as the installation does.
export PELMORA_MACHINE_CONFIG=${PELMORA_MACHINE_CONFIG:-$data/machine.conf}
"$BUILD_DIR/tools/install/pelmora_install" --data "$data" --machine-config "$PELMORA_MACHINE_CONFIG"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting Pelmora under xvfb-run." >&2
  exec xvfb-run -a "$BUILD_DIR/apps/pelmora/Pelmora" "$@"
fi
exec "$BUILD_DIR/apps/pelmora/Pelmora" "$@"

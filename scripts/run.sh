#!/usr/bin/env bash
# Sets up a fresh machine, builds the programs, prepares a data folder if none exists and
# starts the evaluation program on it.
#   PELMORA_DATA     data folder (default: ./data in the checkout)
#   BUILD_DIR        build folder (default: ./build)
# scripts/run.sh --ruxa starts the import tool Pelmora_Ruxa instead, on demo data: CSV files and
# a Ruxa Access database (ruxa.mdb, written by pelmora_mdb_writer from its example description).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# ---- Import tool: scripts/run.sh --ruxa [program arguments] ----
#   PELMORA_RUXA_DEMO  folder with the demo CSV files and ruxa.mdb (default: ./data/ruxa-demo);
#                      a missing ruxa.mdb is written there from tools/mdb_writer/example_ruxa.json
#   ODBCINI            the user's ODBC file naming the Ruxa database ([RUXA] DBQ=.../ruxa.mdb);
#                      when unset and the demo folder holds a ruxa.mdb, a demo entry names it
if [ "${1:-}" = "--ruxa" ]; then
  shift
  bash scripts/install-deps.sh
  BUILD_DIR=${BUILD_DIR:-build}
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target pelmora_ruxa pelmora_mdb_writer
  demo=${PELMORA_RUXA_DEMO:-$root/data/ruxa-demo}
  mkdir -p "$demo"
  cp -n scripts/demo/ruxa/*.csv "$demo/"
  if [ ! -e "$demo/ruxa.mdb" ]; then
    "$BUILD_DIR/tools/mdb_writer/pelmora_mdb_writer" tools/mdb_writer/example_ruxa.json "$demo/ruxa.mdb"
  fi
  if [ -z "${ODBCINI:-}" ] && [ -f "$demo/ruxa.mdb" ]; then
    printf '[RUXA]\nDescription=Ruxa\nDBQ=%s\n' "$demo/ruxa.mdb" > "$demo/odbc.ini"
    export ODBCINI=$demo/odbc.ini
  fi
  program=$BUILD_DIR/apps/pelmora_ruxa/Pelmora_Ruxa
  case $program in /*) ;; *) program=$root/$program ;; esac
  echo "Demo files of the import tool: $demo" >&2
  cd "$demo"
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting Pelmora_Ruxa under xvfb-run." >&2
    exec xvfb-run -a "$program" "$@"
  fi
  exec "$program" "$@"
fi
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target pelmora pelmora_install

data=${PELMORA_DATA:-$root/data}
# The machine settings file names the data folder, as the installation does.
export PELMORA_MACHINE_CONFIG=${PELMORA_MACHINE_CONFIG:-$data/machine.conf}
"$BUILD_DIR/tools/install/pelmora_install" --data "$data" --machine-config "$PELMORA_MACHINE_CONFIG"

# Demo logger: a simulated logger with a handful of stored runs on a pseudo-terminal, listed as
# the machine's serial port, so that "Verbinden" and then "Lesen" bring its runs into the list.
# It ends with the program (it quits when its input, held open by the program, ends).
# PELMORA_DEMO_LOGGER=0 leaves it out.
if [ "${PELMORA_DEMO_LOGGER:-1}" != 0 ]; then
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target pelmora_logger_sim
  demo_device_file=$(mktemp)
  exec {demo_logger_input}> >(exec "$BUILD_DIR/tools/logger_sim/pelmora_logger_sim" --demo --quit-on-eof \
                               --device-file "$demo_device_file" >/dev/null 2>&1)
  for _ in $(seq 100); do
    [ -s "$demo_device_file" ] && break
    sleep 0.1
  done
  demo_device=$(head -n1 "$demo_device_file")
  rm -f "$demo_device_file"
  if [ -n "$demo_device" ]; then
    # Replace an older serial-port list of the machine settings file, keep everything else.
    awk 'BEGIN { skip = 0 }
         /^\[/ { skip = (toupper($0) == "[HARDWARE\\DEVICEMAP\\SERIALCOMM]") }
         !skip { print }' "$PELMORA_MACHINE_CONFIG" > "$PELMORA_MACHINE_CONFIG.tmp"
    printf '[HARDWARE\\DEVICEMAP\\SERIALCOMM]\n\\Device\\Serial0=%s\n' "$demo_device" \
      >> "$PELMORA_MACHINE_CONFIG.tmp"
    mv "$PELMORA_MACHINE_CONFIG.tmp" "$PELMORA_MACHINE_CONFIG"
    echo "Demo logger on $demo_device: press \"Verbinden\", then \"Lesen\"." >&2
  else
    echo "The demo logger did not start." >&2
  fi
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting Pelmora under xvfb-run." >&2
  exec xvfb-run -a "$BUILD_DIR/apps/pelmora/Pelmora" "$@"
fi
exec "$BUILD_DIR/apps/pelmora/Pelmora" "$@"

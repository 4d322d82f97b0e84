#!/usr/bin/env bash
# Installs every Debian package the two programs, their tests and benchmarks need.
# Idempotent: when everything is present it does nothing and prints nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-tools-dev qt6-l10n-tools
  libqcustomplot-dev
  libsqlcipher-dev sqlcipher
  mdbtools mdbtools-dev
  libxlsxwriter-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  socat xvfb xauth poppler-utils dbus-daemon dbus-bin at-spi2-core
  fonts-dejavu-core fonts-dejavu-extra
  python3-xlrd unzip locales acl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# Root runs the commands itself, anyone else through sudo. Without either, the script says what
# is missing and the commands to run as root, and stops.
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
  else
    SUDO="none"
  fi
fi

# The export tests run in a German and an English locale.
wanted_locales=(de_DE.UTF-8 en_US.UTF-8)
locales_missing=()
for l in "${wanted_locales[@]}"; do
  short="$(echo "$l" | sed 's/UTF-8/utf8/')"
  if ! locale -a 2>/dev/null | grep -qx "$short"; then
    locales_missing+=("$l")
  fi
done

if [ "$SUDO" = "none" ] && { [ ${#missing[@]} -gt 0 ] || [ ${#locales_missing[@]} -gt 0 ]; }; then
  {
    echo "$0: this needs root, and there is neither root nor sudo. Run as root:"
    if [ ${#missing[@]} -gt 0 ]; then
      echo "  missing packages: ${missing[*]}"
      echo "    apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
    fi
    if [ ${#locales_missing[@]} -gt 0 ]; then
      echo "  missing locales: ${locales_missing[*]}"
      for l in "${locales_missing[@]}"; do
        echo "    echo '${l} UTF-8' >> /etc/locale.gen"
      done
      echo "    locale-gen"
    fi
    echo "then run $0 again."
  } >&2
  exit 1
fi

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ ${#locales_missing[@]} -gt 0 ]; then
  for l in "${locales_missing[@]}"; do
    $SUDO sed -i "s/^# *${l} UTF-8/${l} UTF-8/" /etc/locale.gen
    grep -q "^${l} UTF-8" /etc/locale.gen || echo "${l} UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
  done
  $SUDO locale-gen >/dev/null
fi

#!/usr/bin/env bash
# Runs a program of ours with Qt's accessibility bridge on, as under a screen reader: a private
# session bus with the accessibility bus started on it, an X server of its own (xvfb-run), the
# X11 platform and the bridge told to stay on without a screen reader.
#   scripts/with-accessibility.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
if [ -z "${PELMORA_IN_SESSION_BUS:-}" ]; then
  PELMORA_IN_SESSION_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
# The accessibility bus is started on demand; Qt only watches for it.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
exec xvfb-run -a env QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"

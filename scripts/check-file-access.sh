#!/usr/bin/env bash
# Fails when code of the programs reaches a file or folder by name outside the file layer of
# platform/core: such a call follows a link, waits on a pipe or reads without bound unless the
# layer checks it. A call that is safe where it stands is listed in
# scripts/file-access-allowed.txt ("path | the line's text | why", the why without " | ");
# anything else found fails.
set -euo pipefail
cd "$(dirname "$0")/.."

pattern='QSaveFile|std::[io]?fstream|\bfopen\(|(^|[^A-Za-z0-9_>.])::open(at)?\(|QDir::remove|removeRecursively|\.rmdir\(|\.rmpath\(|(^|[^A-Za-z0-9_])(l)?chown\(|(^|[^A-Za-z0-9_])chmod\(|QFile::(remove|copy|rename|link|setPermissions)\(|\.open\(QIODevice|\.open\(QFile|\bmkdir\(|\.mkpath\(|\.mkdir\(|QLockFile>?\(|QTemporaryFile>?\(|QTemporaryDir>?\(|sqlite3_open|workbook_new|setOutputFileName|isFile\(\)'
# The layer itself, and what only tests, benchmarks, the fuzzer and the developers' tools run.
layer=':!platform/core/file_layer.cpp'
private=':!platform/core/private_folder.cpp'
allowed=scripts/file-access-allowed.txt

status=0
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  text=${rest#*:}
  text=$(printf '%s' "$text" | sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//')
  if ! want="$file | $text | " awk 'index($0, ENVIRON["want"]) == 1 { found = 1 } END { exit !found }' "$allowed"; then
    echo "not through the file layer: $hit" >&2
    status=1
  fi
done < <(git grep -n -I -E "$pattern" -- '*.cpp' '*.h' ':!tests/*' ':!bench/*' ':!fuzz/*' ':!tools/logger_sim/*' ':!tools/mdb_writer/*' "$layer" "$private")

# Entries that no longer match anything are stale.
while IFS= read -r entry; do
  case "$entry" in ''|'#'*) continue ;; esac
  file=${entry%% | *}
  rest=${entry#* | }
  text=${rest% | *}
  if ! grep -qF -- "$text" "$file" 2>/dev/null; then
    echo "stale entry in $allowed: $entry" >&2
    status=1
  fi
done < "$allowed"

if [ "$status" -eq 0 ]; then
  echo "file access check: every place that opens a file by name is the layer's or listed"
fi
exit "$status"

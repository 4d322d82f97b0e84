#!/usr/bin/env bash
# Fails when code of the programs reaches a file or folder by name outside the file layer of
# platform/core: such a call follows a link, waits on a pipe or reads without bound unless the
# layer checks it.
#
# It reads what the compiled objects call, not how the source spells it: every object of a
# program source in the build tree is asked for the symbols it uses (nm), and each symbol is
# matched against the table of calls below. So a call through a variable, over several lines,
# in a .cc or .hpp file or in an inline function of a header is seen the same way. A call that
# is safe where it stands is listed in scripts/file-access-allowed.txt as
# "source file | symbol | why": the symbol whole, exactly as this script reports it (demangled,
# with its parameters), and the why without " | ". An entry allows that one symbol in that one
# source and nothing else: "open" is not "openat", "fopen" or "QFile::open(...)". Anything else
# found fails, and so does an entry that no longer matches anything.
#
# Usage: check-file-access.sh [--allowed FILE] [--only FOLDER] [--layer SOURCE]... BUILD_DIR
#   BUILD_DIR  a configured and built tree (its compile_commands.json names every object)
#   --only     check the objects of the sources under FOLDER instead of the programs'
#   --allowed  another allow-list (the self-test uses it)
#   --layer    a source of the file layer, instead of the list below (the self-test uses it;
#              give it once per source)
#
# What is checked: every object of a source of the project (and the sources CMake generates,
# such as moc's) but those under the folders below and the file layer's own sources, listed
# one by one below: any other source in the layer's folder (platform/core/datetime.cpp) is
# checked like the rest. The layer's headers must not make a listed call inline: that call
# is compiled into each caller's object and reported there, so the layer keeps such calls in
# its .cpp files. A call written in any other header counts for every source that compiles it
# (the message names the header line). Only this build's objects are read: code for other
# systems behind #ifdef is not seen.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
allowed=$root/scripts/file-access-allowed.txt
only=
build=
layer_given=()

fail() {
  echo "check-file-access: $*" >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case $1 in
    --allowed) [ $# -ge 2 ] || fail "--allowed needs a file"; allowed=$2; shift 2 ;;
    --only) [ $# -ge 2 ] || fail "--only needs a folder"; only=${2%/}; shift 2 ;;
    --layer) [ $# -ge 2 ] || fail "--layer needs a source file"; layer_given+=("$2"); shift 2 ;;
    -*) fail "unknown option $1" ;;
    *) [ -z "$build" ] || fail "one build folder only"; build=$1; shift ;;
  esac
done
[ -n "$build" ] || fail "usage: check-file-access.sh [--allowed FILE] [--only FOLDER] [--layer SOURCE]... BUILD_DIR"
[ -d "$build" ] || fail "no build folder $build"
build=$(cd "$build" && pwd)
[ -f "$build/compile_commands.json" ] ||
  fail "no compile_commands.json in $build: configure the project with CMake first"
[ -r "$allowed" ] && [ ! -d "$allowed" ] || fail "no allow-list $allowed"

# Sources that only tests, benchmarks, the fuzzer and the developers' tools run.
not_checked='^(tests|bench|fuzz|tools/logger_sim|tools/mdb_writer)/'

# ---- The file layer's own sources ---------------------------------------------------------------
# The only sources not checked wherever they lie, one path from the top of the source tree per
# line. Keep this list to the layer: when a source of the layer is renamed, merged or added,
# change it here. A source listed here that the build does not compile fails the check (so a
# header, whose inline calls count for each source that includes it, cannot be listed).
layer_sources=$(cat <<'EOF'
platform/core/file_layer.cpp
platform/core/private_folder.cpp
platform/core/safe_file.cpp
platform/core/shared_folder.cpp
EOF
)
if [ ${#layer_given[@]} -gt 0 ]; then
  layer_sources=$(printf '%s\n' "${layer_given[@]}")
fi

# ---- The calls that reach a file or folder by name ----------------------------------------------
# One extended regular expression per line, matched against the whole demangled name of each
# symbol an object uses; the comment above a group says what its calls do.
#
# Decisions:
# - Reading what stands at a name (stat, QFileInfo, QFile::exists) is not listed: it opens and
#   changes nothing, and what is done with the answer is an act of this table.
# - An object that is bound to a name when made (QFile, QSaveFile, QLockFile, QTemporaryFile,
#   QImageWriter, QSettings, ...) is listed at that binding: everything it does later happens
#   by that name, and a virtual open through a pointer (f->open(mode)) leaves no symbol of its
#   own. A QFile without a name opened on a descriptor (QFile::open(int fd, ...)) is not listed.
calls=$(cat <<'EOF'
# C library: open or make a file by name
^(open|open64|__open_2|__open64_2|openat|openat64|__openat_2|__openat64_2|creat|creat64)$
^(fopen|fopen64|freopen|freopen64)$
# C library: read a folder's list by name
^opendir$
# C library: remove, rename, make a folder, pipe or device node, a link
^(unlink|unlinkat|remove|rmdir|rename|renameat|renameat2)$
^(mkdir|mkdirat|mkfifo|mkfifoat|mknod|mknodat|__xmknod|__xmknodat)$
^(link|linkat|symlink|symlinkat)$
# C library: change mode, owner, size, times or attributes by name
^(chmod|fchmodat|lchmod|chown|lchown|fchownat|truncate|truncate64)$
^(utime|utimes|lutimes|utimensat|futimesat|setxattr|lsetxattr|removexattr|lremovexattr)$
# C library: temporary files and names (a shared folder others can write)
^(tmpfile|tmpfile64|mkstemp|mkstemp64|mkostemp|mkostemp64|mkstemps|mkstemps64|mkostemps|mkostemps64|mkdtemp|mktemp|tmpnam|tmpnam_r|tempnam)$
# C library: a system call by number, which could be any of the above
^syscall$
# Engines that open files by name: SQLite, the workbook writer, the Access reader
^(sqlite3_open|sqlite3_open16|sqlite3_open_v2)$
^(workbook_new|workbook_new_opt|worksheet_insert_image|worksheet_insert_image_opt|worksheet_embed_image|worksheet_embed_image_opt|worksheet_set_background|workbook_add_vba_project|workbook_add_signed_vba_project)$
^mdb_open$
# C++ library: std::filesystem has no call that works on a descriptor; only path arithmetic
# is left out (see the safe forms below)
^std::filesystem::
# C++ library: file streams opened by name
^std::basic_(i|o|)fstream<.*>::basic_(i|o|)fstream\(.+\)$
^std::basic_(i|o|)fstream<.*>::open\(
^std::basic_filebuf<.*>::open\(
# Qt: a QFile bound to a name, opened by its name, and the acts by name
^QFile::QFile\(QString const&
^QFile::setFileName\(
^QFile::open\(QFlags<QIODeviceBase::OpenModeFlag>
^QFile::(remove|rename|copy|link|moveToTrash)\(
^QFile::(resize|setPermissions)\(QString const&
# Qt: files written whole, lock files and temporary files and folders, bound to a name
^QSaveFile::(QSaveFile\(QString const&|setFileName\()
^QLockFile::QLockFile\(
^QTemporaryFile::(QTemporaryFile\(|setFileTemplate\(|createNativeFile\()
^QTemporaryDir::QTemporaryDir\(
# Qt: folders made, removed or renamed by name, the working folder changed, a folder listed
^QDir::(mkdir|mkpath|rmdir|rmpath|remove|rename|removeRecursively|setCurrent)\(
^QDir::(entryList|entryInfoList|count|isEmpty)\(
^QDirIterator::QDirIterator\(
# Qt: settings files (every constructor names a file, the default one the user's)
^QSettings::QSettings\(
# Qt: a local socket's file made or removed by name
^QLocalServer::(listen\(QString const&|removeServer\()
# Qt: a serial device bound to a name
^QSerialPort::(QSerialPort\(QString const&|QSerialPort\(QSerialPortInfo const&|setPortName\(|setPort\()
# Qt: pictures, icons, fonts, documents and printer output read or written by name
^QImage::(QImage\(QString const&|QImage\(char const\*, char const\*\)|load\(QString const&|save\(QString const&)
^QPixmap::(QPixmap\(QString const&|load\(QString const&|save\(QString const&)
^(QImageWriter|QImageReader)::(QImageWriter\(QString const&|QImageReader\(QString const&|setFileName\()
^QPicture::(load|save)\(QString const&
^QIcon::(QIcon\(QString const&|addFile\()
^QMovie::(QMovie\(QString const&|setFileName\()
^QTextDocumentWriter::(QTextDocumentWriter\(QString const&|setFileName\()
^QFontDatabase::addApplicationFont\(
^QPdfWriter::QPdfWriter\(QString const&
^QPrinter::setOutputFileName\(
# QCustomPlot: the chart written as a picture or PDF by name
^QCustomPlot::(savePdf|savePng|saveJpg|saveBmp|saveRastered)\(
EOF
)

# Forms a pattern above would catch that reach no file: path arithmetic and the error type of
# std::filesystem, and moving or making an empty file stream.
safe=$(cat <<'EOF'
^std::filesystem::(__cxx11::)?(path|filesystem_error)(::|$)
^std::filesystem::(__cxx11::)?(hash_value|swap|operator[^(]*)\(std::filesystem::(__cxx11::)?path(&| const&)(, std::filesystem::(__cxx11::)?path(&| const&))?\)$
^std::basic_(i|o|)fstream<.*>::basic_(i|o|)fstream\(std::basic_(i|o|)fstream<[^&]*>&&\)$
EOF
)

# ---- The objects of the program sources -------------------------------------------------------
# compile_commands.json: "directory", "command" (with -o OBJECT) or "output", and "file".
objects=$(mktemp)
trap 'rm -f "$objects" "$objects".*' EXIT
printf '%s\n' "$layer_sources" | grep -v -e '^#' -e '^$' > "$objects.layer" || true
[ -s "$objects.layer" ] || fail "no source of the file layer listed"
awk -v build="$build/" -v root="$root/" -v only="$only" -v skip="$not_checked" \
    -v seen="$objects.layerseen" '
  function unquote(s) { sub(/^[^:]*: *"/, "", s); sub(/",?[ \t\r]*$/, "", s); return s }
  FILENAME == ARGV[1] { layer[$0] = 1; next }
  /^ *"directory":/ { dir = unquote($0) }
  /^ *"output":/ { out = unquote($0) }
  /^ *"command":/ { if (match($0, / -o [^ ]+/)) cmdout = substr($0, RSTART + 4, RLENGTH - 4) }
  /^ *"file":/ { src = unquote($0) }
  /^ *}/ {
    o = out != "" ? out : cmdout
    if (o != "" && src != "") {
      if (substr(o, 1, 1) != "/") o = dir "/" o
      rel = ""
      if (index(src, build) == 1) rel = substr(src, length(build) + 1)
      else if (index(src, root) == 1) {
        rel = substr(src, length(root) + 1)
        # The layer'"'"'s own sources, wherever the check looks.
        if (rel in layer) { print rel > seen; rel = "" }
      }
      if (rel != "") {
        if (only != "") keep = (rel == only || index(rel, only "/") == 1)
        else keep = (rel !~ skip)
        if (keep) print o "\t" rel "\t" src
      }
    }
    dir = out = cmdout = src = ""
  }
' "$objects.layer" "$build/compile_commands.json" | sort -u > "$objects"

# A listed source of the layer that this build does not compile: renamed, merged or a header.
touch "$objects.layerseen"
while IFS= read -r source; do
  grep -qxF -- "$source" "$objects.layerseen" ||
    fail "$source is listed as a source of the file layer but this build compiles no such file: update the list in $0"
done < "$objects.layer"

if [ ! -s "$objects" ]; then
  fail "no object to read in $build${only:+ for $only}: a check that reads nothing cannot pass"
fi
missing=0
while IFS=$'\t' read -r obj rel src; do
  if [ ! -f "$obj" ]; then
    echo "check-file-access: not built: $rel ($obj)" >&2
    missing=1
  elif [ "$src" -nt "$obj" ]; then
    echo "check-file-access: older than its source: $obj" >&2
    missing=1
  fi
done < "$objects"
[ "$missing" -eq 0 ] || fail "build the project first (cmake --build $build)"

# ---- The calls found ---------------------------------------------------------------------------
# nm -A prints "OBJECT: U SYMBOL"; each found call becomes "SOURCE<TAB>CALL<TAB>OBJECT<TAB>SYMBOL".
# The CALL is the SYMBOL, but for the C library's names of one call under build options: the
# checked form of _FORTIFY_SOURCE (__open_2) and the large-file form (open64, __openat64_2) are
# reported as the call the source writes (open, openat), so an entry holds for every build.
printf '%s\n' "$calls" | grep -v -e '^#' -e '^$' > "$objects.calls"
printf '%s\n' "$safe" | grep -v -e '^#' -e '^$' > "$objects.safe"
cut -f1 "$objects" | tr '\n' '\0' | xargs -0 nm --undefined-only --demangle -A -- > "$objects.nm"
awk -F'\t' '
  FILENAME == ARGV[1] { calls[++nc] = $0; next }
  FILENAME == ARGV[2] { safe[++ns] = $0; next }
  FILENAME == ARGV[3] { source[$1] = $2; next }
  {
    i = index($0, ": ")
    obj = substr($0, 1, i - 1)
    sym = substr($0, i + 2)
    sub(/^ *U +/, "", sym)
    if (!(obj in source)) next
    hit = 0
    for (k = 1; k <= nc && !hit; k++) if (sym ~ calls[k]) hit = 1
    for (k = 1; k <= ns && hit; k++) if (sym ~ safe[k]) hit = 0
    if (!hit) next
    call = sym
    if (call ~ /^__(open|openat)(64)?_2$/) { sub(/^__/, "", call); sub(/_2$/, "", call) }
    if (call ~ /^(open|openat|creat|fopen|freopen|truncate|tmpfile|mkstemp|mkostemp|mkstemps|mkostemps)64$/)
      sub(/64$/, "", call)
    print source[obj] "\t" call "\t" obj "\t" sym
  }
' "$objects.calls" "$objects.safe" "$objects" "$objects.nm" | sort -u > "$objects.found"

# ---- Against the allow-list --------------------------------------------------------------------
status=0
awk -F'\t' -v list="$allowed" -v denied="$objects.denied" '
  FILENAME == ARGV[1] {
    if ($0 ~ /^[ \t]*(#|$)/) next
    sub(/\r$/, "")
    line = $0
    n = split(line, part, / \| /)
    if (n != 3 || part[1] == "" || part[2] == "" || part[3] ~ /^[ \t]*$/) {
      print "malformed entry in " list " (source | symbol | why): " line > "/dev/stderr"
      bad = 1
      next
    }
    entries++
    file[entries] = part[1]; sym[entries] = part[2]; text[entries] = line
    next
  }
  {
    # An entry allows its symbol whole, in its source only.
    ok = 0
    for (e = 1; e <= entries; e++)
      if ($1 == file[e] && $2 == sym[e]) { ok = 1; used[e] = 1 }
    if (!ok) print $1 "\t" $2 "\t" $3 "\t" $4 > denied
  }
  END {
    for (e = 1; e <= entries; e++)
      if (!used[e]) { print "stale entry in " list ": " text[e] > "/dev/stderr"; bad = 1 }
    exit bad
  }
' "$allowed" "$objects.found" 2> "$objects.list" || status=1
cat "$objects.list" >&2

if [ -s "$objects.denied" ]; then
  status=1
  while IFS=$'\t' read -r rel call obj sym; do
    # Where the call is written, from the debug information when there is some.
    # The path there may be another checkout's (a shared compiler cache): shown from the
    # first folder on that exists in this source tree.
    where=$( (nm --undefined-only --demangle --line-numbers -- "$obj" 2>/dev/null || true) |
      awk -v s="$sym" '{ line = $0; sub(/^ *U +/, "", line); t = index(line, "\t")
                         if (t && substr(line, 1, t - 1) == s && !done) { print substr(line, t + 1); done = 1 } }')
    if [ -n "$where" ]; then
      path=$(realpath -m -- "${where%:*}")
      line=${where##*:}
      tail=${path#/}
      while [ -n "$tail" ] && [ ! -e "$root/$tail" ]; do
        case $tail in */*) tail=${tail#*/} ;; *) tail= ;; esac
      done
      where=${tail:-$path}:$line
    fi
    echo "not through the file layer: $rel: $call${where:+ (at $where)}" >&2
  done < "$objects.denied"
fi

if [ "$status" -eq 0 ]; then
  echo "file access check: $(wc -l < "$objects") objects read; every call that reaches a file by name is the layer's or listed"
fi
exit "$status"

#!/usr/bin/env bash
# Lists every conversion of a floating value to an integer, explicit or implicit, in the game's
# sources outside common/whole_number.h and .cpp, from clang's AST, and fails when there is one:
# a plain cast of NaN or of a value out of range is undefined, the whole-number family's members
# saturate and give NaN the caller's default.
#
#   bash scripts/float_casts.sh [ROOT] [COMPILE_COMMANDS]
#
# ROOT is the source tree (default: this repository), COMPILE_COMMANDS its compile database
# (default: ROOT/build-test/compile_commands.json). Only the files of the game's folders are
# read (tests/, fuzz/, bench/ and tools/ are not), each through clang-query from its own compile
# command, in parallel. Exit code 0 when none is found, 1 with each place's file:line:column when
# any is, 2 when the check cannot run (no clang-query, no database, a file that does not parse).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
root=$(cd "${1:-$here}" && pwd)
db=${2:-$root/build-test/compile_commands.json}
query=$(command -v clang-query || command -v clang-query-14 || true)
[ -n "$query" ] || { echo "float_casts: clang-query not found (Debian's clang-tools)" >&2; exit 2; }
[ -f "$db" ] || { echo "float_casts: no compile database at $db" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A copy of the database with the game's files only, built for clang: the sanitizers, the
# optimisation and -Werror change nothing the AST shows and cost parsing time or fail on g++'s
# own flags. libbacktrace's header lives in g++'s own include folder, looked in last.
gcc_include=$(g++ -print-file-name=include 2>/dev/null || true)
python3 - "$root" "$db" "$work" "$gcc_include" <<'EOF'
import json, os, shlex, sys
root, db, work, gcc_include = sys.argv[1:5]
folders = {"app", "audio", "building", "common", "data", "game", "gui", "hud", "military", "model",
           "monster", "render", "shell", "street", "world"}
family = {"common/whole_number.h", "common/whole_number.cpp"}
out, files = [], []
for e in json.load(open(db)):
    path = os.path.normpath(os.path.join(e["directory"], e["file"]))
    rel = os.path.relpath(path, root)
    if rel.split(os.sep)[0] not in folders or rel in family or path in files:
        continue
    args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
    keep = ["clang++"]
    for a in args[1:]:
        if a.startswith(("-fsanitize", "-fno-sanitize", "-O", "-g", "-Werror", "-W")):
            continue
        keep.append(a)
    keep += ["-w"] + (["-idirafter", gcc_include] if gcc_include else [])
    out.append({"directory": e["directory"], "file": path, "arguments": keep})
    files.append(path)
json.dump(out, open(os.path.join(work, "compile_commands.json"), "w"))
open(os.path.join(work, "files"), "w").write("\n".join(files) + "\n")
EOF

jobs=$(nproc)
count=$(wc -l < "$work/files")
per=$(( (count + jobs * 4 - 1) / (jobs * 4) ))
[ "$per" -ge 1 ] || per=1
matcher='castExpr(hasCastKind("CK_FloatingToIntegral"), unless(isExpansionInSystemHeader()))'
status=0
xargs -P "$jobs" -n "$per" "$query" -p "$work" -c 'set output diag' -c "match $matcher" \
  < "$work/files" > "$work/out" 2>&1 || status=$?

python3 - "$root" "$work/out" "$status" <<'EOF'
import os, re, sys
root, out, status = sys.argv[1], sys.argv[2], int(sys.argv[3])
folders = {"app", "audio", "building", "common", "data", "game", "gui", "hud", "military", "model",
           "monster", "render", "shell", "street", "world"}
family = {"common/whole_number.h", "common/whole_number.cpp"}
places, errors = {}, []
for line in open(out, errors="replace"):
    m = re.match(r"(.+?):(\d+):(\d+): note: \"root\" binds here", line)
    if m:
        rel = os.path.relpath(os.path.normpath(m.group(1)), root)
        if rel.split(os.sep)[0] in folders and rel not in family:
            key = (rel, int(m.group(2)), int(m.group(3)))
            places.setdefault(key, None)
    elif re.search(r"\berror:", line):
        errors.append(line.rstrip())
if errors or status != 0:
    print("float_casts: clang-query could not read every file:", file=sys.stderr)
    for e in errors[:20]:
        print("  " + e, file=sys.stderr)
    sys.exit(2)
for rel, line, col in sorted(places):
    text = ""
    try:
        with open(os.path.join(root, rel), errors="replace") as f:
            text = f.read().split("\n")[line - 1].strip()
    except OSError:
        pass
    print(f"{rel}:{line}:{col}: a floating value converted to an integer outside the whole-number family: {text}")
if places:
    print(f"float_casts: {len(places)} conversion(s) found; use whole_number, whole_as<T> (common/whole_number.h)")
    sys.exit(1)
print("float_casts: no float-to-integer conversion outside common/whole_number.h")
EOF

#!/usr/bin/env bash
# scripts/check-includes.sh on a made-up tree: each fault it knows is listed
# with its file and line, what is allowed is not, and a clean tree passes.
#   check-includes-test.sh SOURCE_DIR
set -euo pipefail
check="$1/scripts/check-includes.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
fail() { echo "check-includes test: $*" >&2; exit 1; }

put() { mkdir -p "$(dirname "$tree/$1")"; printf '%b' "$2" >"$tree/$1"; }

# Allowed: a subsystem includes shell/, a view includes QtWidgets, a tool
# includes a subsystem, and commented or quoted includes are no includes.
put shell/Base.h '#pragma once\n'
put register/Table.h '#pragma once\n#include "shell/Base.h"\n'
put register/Table.cpp '#include "register/Table.h"\n// #include "link/Cipher.h"\n/* #include "link/Cipher.h"\n*/\nconst char* t = "#include \\"link/Cipher.h\\"";\n'
put register/views/Grid.cpp '#include "register/Table.h"\n#include <QWidget>\n'
put link/Cipher.h '#pragma once\n#include "register/Table.h"\n'
put tools/dev/Tool.h '#pragma once\n'
put tools/dev/Tool.cpp '#include "tools/dev/Tool.h"\n#include "link/Cipher.h"\n'
"$check" "$tree" >"$tree/clean.out" || { cat "$tree/clean.out"; fail "a clean tree fails"; }

# A ring of three classes, none of which includes another back, fails alone.
put quillon/P.h '#pragma once\n'
put quillon/Q.h '#pragma once\n'
put quillon/R.h '#pragma once\n'
put quillon/P.cpp '#include "quillon/P.h"\n#include "quillon/Q.h"\n'
put quillon/Q.cpp '#include "quillon/Q.h"\n#include "quillon/R.h"\n'
put quillon/R.cpp '#include "quillon/R.h"\n#include "quillon/P.h"\n'
if "$check" "$tree" >"$tree/ring.out"; then
    cat "$tree/ring.out"
    fail "a ring of three classes passes"
fi
for line in "include ring through the classes P, Q, R:" "    quillon/P.cpp:2 includes quillon/Q.h" \
    "    quillon/Q.cpp:2 includes quillon/R.h" "    quillon/R.cpp:2 includes quillon/P.h"; do
    grep -qxF -- "$line" "$tree/ring.out" || { cat "$tree/ring.out"; fail "missing: $line"; }
done

# One fault of each kind.
put shell/Up.cpp '#include "shell/Base.h"\n#  include "register/Table.h"\n'
put platform/Box.cpp '#include "shell/Base.h"\n'
put register/Send.cpp '#include "link/Cipher.h"\n'
put link/Core.cpp '#include <QDialog>\n#include <link/Cipher.h>\n#include "link/Gone.h"\n#include "Cipher.h"\n'
put mirror/A.h '#pragma once\n'
put mirror/B.h '#pragma once\n'
put mirror/A.cpp '#include "mirror/A.h"\n#include "mirror/B.h"\n'
put mirror/B.cpp '#include "mirror/B.h"\n#include "mirror/A.h"\n'
put actions/views/Dialog.h '#pragma once\n'
put actions/Runner.cpp '#include "actions/views/Dialog.h"\n'
put actions/views/Dialog.cpp '#include "actions/Runner.h"\n'
put actions/Runner.h '#pragma once\n'
if "$check" "$tree" >"$tree/faults.out"; then
    cat "$tree/faults.out"
    fail "a tree with faults passes"
fi
expect() { grep -qF -- "$1" "$tree/faults.out" || { cat "$tree/faults.out"; fail "missing: $1"; }; }
expect "shell/Up.cpp:2: shell/ includes register/Table.h"
expect "platform/Box.cpp:1: platform/ includes shell/Base.h"
expect "register/Send.cpp:1: register/ includes link/Cipher.h"
expect "link/Core.cpp:1: a core file includes the QtWidgets header <QDialog>"
expect "link/Core.cpp:2: includes the program's own link/Cipher.h with <>"
expect "link/Core.cpp:3: includes link/Gone.h, which is not in the source tree"
expect "link/Core.cpp:4: includes Cipher.h relative to itself; write \"link/Cipher.h\""
expect "include circle between the classes A and B:"
expect "    mirror/A.cpp:2 includes mirror/B.h"
expect "    mirror/B.cpp:2 includes mirror/A.h"
expect "include circle between folders: actions/, actions/views/"
expect "include circle between subsystems: link/, register/"
if grep -E "register/Table.cpp|register/views/Grid.cpp|tools/dev" "$tree/faults.out"; then
    fail "an allowed include is listed"
fi
echo "check-includes test: passed"

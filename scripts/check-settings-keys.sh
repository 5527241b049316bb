#!/usr/bin/env bash
# Each stored setting is declared once, as a typed key {section, key, default}
# in its subsystem's settings header, and read and written only through that
# declaration. This check lists the declarations and fails when
#  - a section/key pair is declared twice,
#  - a setting is read or written by a literal section and key (the string
#    functions of the store, or QSettings, outside shell/Settings.cpp),
#  - a declared key's text appears as a literal outside its declaration
#    ("Port", or "Network/Port" as QSettings writes it),
# except in the places listed below. Sections alone are not checked: a
# window's placement section is data, derived from its object name at run
# time ("frmMain" -> "Main"). Tests and benchmarks write settings
# files by their literal keys on purpose (they stand for files of older
# versions and of other processes) and are not checked.
#
# Usage: scripts/check-settings-keys.sh [-v]   (-v also lists the declarations)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
verbose=${1:-}

# The store itself: it implements the typed keys on QSettings.
store='^shell/Settings\.(h|cpp)$'

# Literals that equal a declared key but are not a use of that setting.
# One line each: file, the literal (without quotes), and why.
exceptions=$(cat <<'EOF'
register/db/DatabaseSettings.h	DataBase	the dialog's default for a missing database name (a value)
actions/views/ActionSettingsDialog.cpp	Voice	the English label of the voice list
actions/views/ActionSettingsDialog.cpp	Volume	the English label of the volume slider
register/views/DatabaseSettingsDialog.cpp	Port	the label of the port field
register/views/DatabaseSettingsDialog.cpp	Password	the English label of the password field
register/DeviceColumns.cpp	RemotePort	a grid column's key
register/db/TaluColumns.cpp	RemotePort	a database column's name
shell/views/TraceFlagsDialog.cpp	TraceFlags	the dialog's caption
shell/AutoStart.cpp	AutoStart	the name of the auto-start log
EOF
)

# The program's sources; outside a git checkout every such file below the root.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    list() { git ls-files '*.cpp' '*.h'; }
else
    list() { find . -type f \( -name '*.cpp' -o -name '*.h' \) | sed 's|^\./||'; }
fi
mapfile -t sources < <(list | grep -vE '^(tests|bench|build[^/]*)/' | sort)

failed=0
fail() { echo "$*"; failed=1; }

# 1. The declarations: "file|section|key" (no section: a window's
# placement section, named at run time). A declaration is one line.
declarationLines=$(grep -nE '\b(Text|Bool|Int|Hex)Key[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*\{' "${sources[@]}" || true)
keyPattern='^([^:]+):[0-9]+:.*Key[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*\{[[:space:]]*("([^"]*)"|nullptr)[[:space:]]*,[[:space:]]*"([^"]*)".*'
declarations=$(sed -nE "s/$keyPattern/\\1|\\3|\\4/p" <<<"$declarationLines")
if [[ -z "$declarations" ]]; then
    echo "check-settings-keys: no declarations found" >&2
    exit 2
fi
while IFS= read -r line; do
    fail "declaration not on one line as {\"section\", \"key\", ...}: $line"
done < <(grep -vE "$keyPattern" <<<"$declarationLines" || true)
if [[ "$verbose" == -v ]]; then
    echo "Declared settings (section/key, file):"
    awk -F'|' '{ printf "  %-45s %s\n", ($2 == "" ? "" : $2 "/") $3, $1 }' <<<"$declarations"
fi

# 2. No pair twice.
while IFS= read -r pair; do
    [[ -n "$pair" ]] && fail "declared more than once: $pair ($(awk -F'|' -v p="$pair" '$2 "/" $3 == p { printf "%s ", $1 }' <<<"$declarations"))"
done < <(awk -F'|' '{ print $2 "/" $3 }' <<<"$declarations" | sort | uniq -d)

# 3. No setting read or written by literal section and key.
stringCalls='\b(getSetting(String|Bool|Int|Hex)|saveSetting(String|Bool|Int|Hex)|getPathSetting|savePathSetting)[[:space:]]*\(|\bQSettings\b'
while IFS= read -r hit; do
    [[ -n "$hit" ]] && fail "string-keyed store call (read and write through the typed key): $hit"
done < <(printf '%s\n' "${sources[@]}" | grep -vE "$store" | xargs grep -nE "$stringCalls" || true)

# 4. A declared key's text only in its declaration (comments may name it).
is_exception() {
    awk -F'\t' -v f="$1" -v k="$2" '$1 == f && $2 == k { found = 1 } END { exit !found }' <<<"$exceptions"
}
while IFS='|' read -r header section key; do
    for literal in "\"$key\"" ${section:+"\"$section/$key\""}; do
        while IFS= read -r hit; do
            [[ -z "$hit" ]] && continue
            file=${hit%%:*}
            rest=${hit#*:}; content=${rest#*:}
            # A declaration (this one or another of the same key name), or a comment.
            grep -qE "Key[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*\{" <<<"$content" && continue
            [[ "${content%%//*}" != *"$literal"* ]] && continue
            is_exception "$file" "${literal//\"/}" && continue
            fail "key literal outside its declaration ($header): $hit"
        done < <(grep -nF -- "$literal" "${sources[@]}" || true)
    done
done <<<"$declarations"

if [[ $failed -ne 0 ]]; then
    echo "check-settings-keys: FAILED" >&2
    exit 1
fi
echo "check-settings-keys: $(wc -l <<<"$declarations") settings, each declared once and used through its declaration"

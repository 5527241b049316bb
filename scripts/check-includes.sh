#!/usr/bin/env bash
# Checks the include layering of the program's sources: app, link, register,
# mirror, actions, shell, platform, quillon, tools (tests, benchmarks and fuzz
# targets are not checked). Project includes are written "folder/File.h",
# from the source root.
#
# Fails on
#  - an include from shell/ or platform/ of a subsystem (link/, register/,
#    mirror/, actions/, app/), from platform/ of shell/, from register/ of
#    link/;
#  - a QtWidgets header included outside a views/ folder;
#  - a project header included with <>, relative to the including file, or
#    by a path that is not there;
#  - two classes that include each other (a.h or a.cpp includes b.h, and
#    b.h or b.cpp includes a.h), or a longer ring of classes (a includes b,
#    b includes c, c includes a);
#  - a circle between folders (shell/views, register/db ... each count), or
#    between the top folders.
#
# Usage: scripts/check-includes.sh [source root]
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
exec python3 - "$root" <<'PY'

import os
import re
import sys

FOLDERS = ["app", "link", "register", "mirror", "actions", "shell", "platform", "quillon", "tools"]
SUBSYSTEMS = ["link", "register", "mirror", "actions", "app"]
FORBIDDEN = {
    "shell": SUBSYSTEMS,
    "platform": SUBSYSTEMS + ["shell"],
    "register": ["link"],
}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".cxx")
QT_WIDGETS_NAMES = re.compile(r"^(QtWidgets/|QtWebEngineWidgets/|QtWidgets$)")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def strip_comments(text):
    """Removes /* */ and // comments, keeping the line count and strings' quotes."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == "/" and i + 1 < n and text[i + 1] == "*":
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
        elif c == "/" and i + 1 < n and text[i + 1] == "/":
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif c == '"' or c == "'":
            # A string or character literal: copy it whole (a "//" inside is no comment).
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def find_sources(root):
    files = []
    for folder in FOLDERS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            dirnames[:] = sorted(d for d in dirnames if not d.startswith("."))
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    files.append(os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/"))
    return files


# The common ones, for a machine without Qt's headers.
KNOWN_WIDGETS = {"QApplication", "QWidget", "QDialog", "QMainWindow", "QMessageBox", "QLabel", "QLineEdit",
                 "QPushButton", "QCheckBox", "QComboBox", "QTableView", "QMenu", "QMenuBar", "QStatusBar",
                 "QSystemTrayIcon", "QLayout", "QVBoxLayout", "QHBoxLayout", "QGridLayout", "QGroupBox",
                 "QFileDialog", "QInputDialog", "QHeaderView", "QAbstractItemView", "QWebEngineView"}


def qt_widgets_headers():
    """The names of the QtWidgets headers (<QWidget>, <QDialog>, ...), from Qt's headers when found."""
    names = set(KNOWN_WIDGETS)
    candidates = [os.environ.get("QT_INCLUDE_DIR", ""), "/usr/include/x86_64-linux-gnu/qt6",
                  "/usr/include/aarch64-linux-gnu/qt6", "/usr/include/qt6", "/usr/local/include/qt6"]
    for base in filter(None, candidates):
        for module in ("QtWidgets", "QtWebEngineWidgets"):
            path = os.path.join(base, module)
            if os.path.isdir(path):
                names.update(n for n in os.listdir(path) if n.startswith("Q") and "." not in n)
        if len(names) > len(KNOWN_WIDGETS):
            break
    return names


def main():
    root = os.path.abspath(sys.argv[1])
    sources = find_sources(root)
    known = set(sources)
    widgets = qt_widgets_headers()
    problems = []
    notes = [] if len(widgets) > len(KNOWN_WIDGETS) else [
        "note: Qt's QtWidgets headers not found (set QT_INCLUDE_DIR); only the common widget headers are checked"]
    edges = {}  # file -> {included file: line number}

    for path in sources:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = strip_comments(f.read())
        edges[path] = {}
        for number, line in enumerate(text.split("\n"), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            form, name = m.group(1), m.group(2).strip()
            target = None
            if name.split("/")[0] in FOLDERS and name in known:
                target = name
            else:
                local = os.path.normpath(os.path.join(os.path.dirname(path), name)).replace(os.sep, "/")
                if local in known:
                    target = local
                    problems.append(f"{path}:{number}: includes {name} relative to itself; write \"{local}\"")
                elif name.split("/")[0] in FOLDERS:
                    problems.append(f"{path}:{number}: includes {name}, which is not in the source tree")
            if target is None:
                if "/views/" not in "/" + path and (QT_WIDGETS_NAMES.match(name) or name in widgets):
                    problems.append(f"{path}:{number}: a core file includes the QtWidgets header <{name}>")
                continue
            if form == "<":
                problems.append(f"{path}:{number}: includes the program's own {name} with <>; write \"{name}\"")
            edges[path][target] = number
            top, target_top = path.split("/")[0], target.split("/")[0]
            if target_top in FORBIDDEN.get(top, []):
                problems.append(f"{path}:{number}: {top}/ includes {target} ({target_top}/ is above it)")

    problems += class_circles(edges)
    problems += folder_circles(edges, os.path.dirname, "folders")
    problems += folder_circles(edges, lambda path: path.split("/")[0], "subsystems")

    for line in problems + notes:
        print(line)
    count = sum(1 for line in problems if not line.startswith(" "))
    if count:
        print(f"check-includes: {count} problem(s) in {len(sources)} files")
        return 1
    print(f"check-includes: {len(sources)} files, layers and circles as they should be")
    return 0


def unit_of(path):
    """A class's files: a.h and a.cpp (and a part file like aEvents.cpp is its own unit)."""
    return os.path.splitext(path)[0]


def strongly_connected(nodes, successors):
    """Tarjan's algorithm, iterative; returns the components with more than one node."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = 0
    for start in nodes:
        if start in index:
            continue
        work = [(start, iter(sorted(successors.get(start, ()))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, it = work[-1]
            advanced = False
            for nxt in it:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter
                    counter += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(successors.get(nxt, ())))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    result.append(sorted(component))
    return result


def describe(component, links):
    """One line per include inside a circle: "file:line includes file"."""
    lines = []
    members = set(component)
    for (source, target), where in sorted(links.items()):
        if source in members and target in members:
            lines.append(f"    {where}")
    return lines


def graph_of(edges, node_of):
    """The include edges between nodes (classes, folders), each with the first include that makes it."""
    successors, links = {}, {}
    for path, targets in edges.items():
        for target, number in targets.items():
            a, b = node_of(path), node_of(target)
            if a == b:
                continue
            successors.setdefault(a, set()).add(b)
            links.setdefault((a, b), f"{path}:{number} includes {target}")
    return successors, links


def class_circles(edges):
    """Two classes that include each other, and every longer ring of classes."""
    successors, links = graph_of(edges, unit_of)
    problems = []
    for a in sorted(successors):
        for b in sorted(successors[a]):
            if a < b and a in successors.get(b, ()):
                problems.append(f"include circle between the classes {os.path.basename(a)} and {os.path.basename(b)}:")
                problems.append(f"    {links[(a, b)]}")
                problems.append(f"    {links[(b, a)]}")
    for component in strongly_connected(sorted(successors), successors):
        if len(component) == 2:
            continue  # a pair, reported above
        problems.append("include ring through the classes " + ", ".join(os.path.basename(c) for c in component) + ":")
        problems += describe(component, links)
    return problems


def folder_circles(edges, folder_of, what):
    successors, links = graph_of(edges, folder_of)
    problems = []
    for component in strongly_connected(sorted(successors), successors):
        problems.append(f"include circle between {what}: " + ", ".join(c + "/" for c in component))
        problems += describe(component, links)
    return problems


if __name__ == "__main__":
    sys.exit(main())
PY

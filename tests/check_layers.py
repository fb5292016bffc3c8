#!/usr/bin/env python3
"""Keeps the source folders layered: every #include and every library a folder's
CMakeLists.txt links points down, never up.

    tests/check_layers.py [repository-root]    # exit 1 and one line per upward arrow
    tests/check_layers.py --self-test          # proves on a scratch tree that it catches one

A hook that a lower layer calls is declared in that lower layer and filled from above;
a folder that is in no row of the table below fails too, so a new folder gets a place.
"""

import os
import re
import sys
import tempfile

# The layer stack, lowest first. A folder may include and link itself and every folder of
# the rows before its own, plus the extras of its row and of the rows before it. A row
# names a folder or a parent folder (Quillora/engine covers every engine folder; those
# may include one another).
STACK = [
    ("Platform", []),
    ("Quillora/Shared/Utility", []),
    ("Quillora/Shared/Mime", []),
    # Headless click-tracking store under gui/, read by the message data fields: it sits
    # below messaging whatever its folder says.
    ("Quillora/gui/linktracker", []),
    ("Quillora/messaging", []),
    # Rules and follow-ups keep their messages as messaging's message type.
    ("Quillora/store", []),
    ("Quillora/Shared/SendDaemon", []),
    ("Quillora/engine", ["Components/vaultry", "Kelvane"]),
    ("Quillora/gui", []),
]

# Folders outside the stack and what each may use.
STANDALONE = {
    "Components/vaultry": [],
    "Kelvane": [],
    "Pelorn": ["Platform", "Quillora/Shared/Utility"],
}

SOURCE_ROOTS = ("Platform", "Quillora", "Components", "Kelvane", "Pelorn")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".c", ".in")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]((?:%s)/[^>"]+)[>"]' % "|".join(SOURCE_ROOTS))
FOLDER_LIBRARY = re.compile(r"quillora_(?:folder_)?library\(\s*(\S+)")


def row_of(path):
    """The table row (folder) that holds path, the longest that matches; None if none."""
    rows = [folder for folder, _ in STACK] + list(STANDALONE)
    best = None
    for folder in rows:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def allowed_rows():
    """Row -> the set of rows it may use (itself included)."""
    allowed = {}
    below, extras = set(), set()
    for folder, more in STACK:
        extras.update(more)
        allowed[folder] = below | extras | {folder}
        below.add(folder)
    for folder, more in STANDALONE.items():
        allowed[folder] = set(more) | {folder}
    return allowed


def library_folders(root):
    """Library target name -> the folder whose CMakeLists.txt defines it."""
    targets = {}
    for top in SOURCE_ROOTS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            if "CMakeLists.txt" not in files:
                continue
            with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as text:
                for name in FOLDER_LIBRARY.findall(text.read()):
                    targets[name] = os.path.relpath(folder, root)
    return targets


def linked_targets(cmake_text, targets):
    """The project's own targets named in the text after a LIBS keyword."""
    words = re.findall(r"[\w:.-]+", re.sub(r"#[^\n]*", "", cmake_text))
    if "LIBS" not in words:
        return []
    return [word for word in words[words.index("LIBS") + 1:] if word in targets]


def check(root):
    """Every upward arrow under root, as printable lines."""
    allowed = allowed_rows()
    targets = library_folders(root)
    problems = []
    for top in SOURCE_ROOTS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            relative_folder = os.path.relpath(folder, root)
            sources = [name for name in files if name.endswith(SOURCE_SUFFIXES)]
            if not sources and "CMakeLists.txt" not in files:
                continue
            row = row_of(relative_folder)
            if row is None:
                problems.append(f"{relative_folder}: in no row of the layer table")
                continue
            for name in sources:
                path = os.path.join(relative_folder, name)
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        used = row_of(os.path.dirname(match.group(1)))
                        if used is not None and used not in allowed[row]:
                            problems.append(f"{path}:{number}: includes {match.group(1)} ({used} is above {row})")
            if "CMakeLists.txt" in files:
                path = os.path.join(relative_folder, "CMakeLists.txt")
                with open(os.path.join(root, path), encoding="utf-8") as text:
                    for target in linked_targets(text.read(), targets):
                        used = row_of(targets[target])
                        if used is not None and used not in allowed[row]:
                            problems.append(f"{path}: links {target} ({used} is above {row})")
    return problems


def self_test():
    """The checker on a scratch tree with one arrow of each kind, good and bad."""
    files = {
        "Quillora/store/CMakeLists.txt": "quillora_folder_library(quillora_store LIBS quillora_utility quillora_engine_worker)\n",
        "Quillora/store/Table.cpp": '#include "Quillora/Shared/Utility/Paths.h"\n#include "Quillora/engine/worker/Up.h"\n',
        "Quillora/engine/worker/CMakeLists.txt": "quillora_folder_library(quillora_engine_worker LIBS quillora_store)\n",
        "Quillora/engine/worker/Down.cpp": '#include "Quillora/store/Table.h"\n#include "Kelvane/Bounce.h"\n',
        "Quillora/Shared/Utility/CMakeLists.txt": "quillora_folder_library(quillora_utility LIBS quillora_platform)\n",
        "Quillora/Shared/Utility/Log.cpp": '#include <vector>\n#include "Quillora/gui/hooks/Hook.h"\n',
        "Quillora/elsewhere/New.cpp": "\n",
    }
    expected = [
        "Quillora/Shared/Utility/Log.cpp:2: includes Quillora/gui/hooks/Hook.h (Quillora/gui is above Quillora/Shared/Utility)",
        "Quillora/elsewhere: in no row of the layer table",
        "Quillora/store/CMakeLists.txt: links quillora_engine_worker (Quillora/engine is above Quillora/store)",
        "Quillora/store/Table.cpp:2: includes Quillora/engine/worker/Up.h (Quillora/engine is above Quillora/store)",
    ]
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                out.write(text)
        found = sorted(check(root))
    if found != expected:
        print("self-test: expected\n  " + "\n  ".join(expected) + "\nfound\n  " + "\n  ".join(found))
        return 1
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems = check(root)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

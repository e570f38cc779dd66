#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that every source file of the repository carries the licence line
"SPDX-License-Identifier: GPL-3.0-or-later" in its first three lines: C++ sources and headers,
CMake files, Python and shell scripts, the tools and the CI script. Data files (tests/data,
fuzz/corpus) and build folders are left out.

Usage: licence_lines.py REPOSITORY_ROOT
"""
import os
import sys

LINE = "SPDX-License-Identifier: GPL-3.0-or-later"
SKIP_DIRS = {".git", "tests/data", "fuzz/corpus"}


def is_source(rel: str) -> bool:
    base = os.path.basename(rel)
    if rel.endswith((".cpp", ".h", ".py", ".sh", ".cmake")) or base in ("CMakeLists.txt", "version.h.in"):
        return True
    return rel.startswith(("tools/", ".ci/"))


def main() -> int:
    root = os.path.abspath(sys.argv[1])
    missing = []
    for folder, dirs, files in os.walk(root):
        rel_folder = os.path.relpath(folder, root)
        rel_folder = "" if rel_folder == "." else rel_folder
        # Build folders hold a CMakeCache.txt; data and VCS folders are not sources.
        dirs[:] = [d for d in dirs
                   if os.path.join(rel_folder, d) not in SKIP_DIRS
                   and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt"))
                   and not d.startswith("build")]
        for name in files:
            rel = os.path.join(rel_folder, name)
            if not is_source(rel):
                continue
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                head = [f.readline() for _ in range(3)]
            if not any(LINE in line for line in head):
                missing.append(rel)
    for rel in sorted(missing):
        print(f"{rel}: no licence line ({LINE}) in its first three lines")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())

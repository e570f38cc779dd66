#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the layer structure from the includes under src/ and checks it against the order that
ARCHITECTURE.md names under "Layer order, lowest first" (core ← sources, results, display ←
comparator, shell ← link ← ui).

A file of layer A may include its own layer and any layer of a lower rank; an include of a
layer of the same rank or a higher one fails the test, and so does a folder under src/ that
the order does not name, or a name of the order that is no folder.

Usage: layer_structure.py SRC_DIR ARCHITECTURE_MD
       layer_structure.py --self-test   (the check itself, on small trees it must refuse)
"""
import contextlib
import io
import pathlib
import re
import sys
import tempfile

# The line after "Layer order, lowest first": "core ← sources, results, display ← ... ← ui".
ORDER_LINE = re.compile(r"^Layer order, lowest first.*?^\s+(core\s*←[^\n]+)$", re.S | re.M)
INCLUDE = re.compile(r'^\s*#\s*include\s*"([a-z_]+)/[^"]+"', re.M)


def ranks_from(architecture: str) -> dict:
    m = ORDER_LINE.search(architecture)
    if not m:
        sys.exit("ARCHITECTURE.md: no layer order ('Layer order, lowest first' and a line "
                 "'core ← ... ← ui')")
    ranks = {}
    for rank, group in enumerate(m.group(1).split("←")):
        for name in group.split(","):
            name = name.strip()
            if not re.fullmatch(r"[a-z_]+", name):
                sys.exit(f"ARCHITECTURE.md: '{name}' in the layer order is not a folder name")
            ranks[name] = rank
    return ranks


def check(src: pathlib.Path, architecture: pathlib.Path) -> int:
    ranks = ranks_from(architecture.read_text(encoding="utf-8"))
    folders = sorted(p.name for p in src.iterdir() if p.is_dir())
    problems = []
    for f in folders:
        if f not in ranks:
            problems.append(f"src/{f}/ is not named in the layer order of ARCHITECTURE.md")
    for name in ranks:
        if name not in folders:
            problems.append(f"the layer order names '{name}', which is no folder under src/")

    uses = {f: {} for f in folders}  # layer -> included layer -> first file that does it
    for f in folders:
        for path in sorted((src / f).rglob("*")):
            if path.suffix not in (".h", ".cpp", ".in"):
                continue
            for included in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
                if included in folders and included != f:
                    uses[f].setdefault(included, path.relative_to(src.parent).as_posix())

    print("Layer structure drawn from the includes (layer: the layers it includes):")
    for f in sorted(folders, key=lambda n: (ranks.get(n, 99), n)):
        print(f"  {ranks.get(f, '?')} {f}: {', '.join(sorted(uses[f])) or '-'}")
        for included, where in sorted(uses[f].items()):
            if f in ranks and included in ranks and ranks[included] >= ranks[f]:
                problems.append(f"{where} includes {included}/, which is not below {f}/")
    for p in problems:
        print("FAIL: " + p)
    return 1 if problems else 0


def self_test() -> int:
    doc = "Layer order, lowest first:\n\n    core ← sources, results ← shell ← ui\n"
    good = {"core/a.h": '#include "core/b.h"', "sources/s.cpp": '#include "core/a.h"',
            "results/r.cpp": '#include "core/a.h"',
            "shell/x.cpp": '#include "sources/s.h"\n#include "results/r.h"',
            "ui/w.cpp": '#include "shell/x.h"\n#include <QWidget>'}
    cases = [
        ("a tree that keeps the order", {}, 0),
        ("an include upwards", {"core/a.h": '#include "shell/x.h"'}, 1),
        ("an include across one rank", {"results/r.cpp": ' #  include "sources/s.h"'}, 1),
        ("a folder the order does not name", {"extra/e.cpp": ""}, 1),
        ("an include upwards in a .cpp of a subfolder", {"sources/sub/t.cpp": '#include "ui/w.h"'}, 1),
    ]
    failed = 0
    for what, change, want in cases:
        with tempfile.TemporaryDirectory() as d:
            root = pathlib.Path(d)
            for name, text in {**good, **change}.items():
                (root / "src" / name).parent.mkdir(parents=True, exist_ok=True)
                (root / "src" / name).write_text(text + "\n", encoding="utf-8")
            (root / "ARCHITECTURE.md").write_text(doc, encoding="utf-8")
            with contextlib.redirect_stdout(io.StringIO()):
                got = check(root / "src", root / "ARCHITECTURE.md")
        if got != want:
            print(f"self-test: {what}: status {got}, expected {want}")
            failed = 1
    return failed


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    sys.exit(check(pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])))

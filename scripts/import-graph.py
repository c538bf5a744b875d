#!/usr/bin/env python3
"""The imports between the folders of src/, read from the #include lines of the code.

  import-graph.py [--check] [--mermaid]

Prints one line per edge "from -> to (n includes)". --mermaid prints a Mermaid drawing instead.
--check exits with status 1 when the folders import each other in a circle, or when one of the
rules of docs/design.md is broken (the core includes no ui; look/ includes no screen; test/ and
scan/ never include the window)."""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# Where a quoted include is looked up, in the build's order: the file's own folder, then these.
SEARCH = ["core", "ui", "."]
# Folders no file of the named folder may include (beyond what a circle check finds).
FORBIDDEN = {
    "core": ["ui"],
    "ui/look": ["ui/window", "ui/test", "ui/scan", "ui/cards", "ui/dialogs"],
    "ui/dialogs": ["ui/window", "ui/test", "ui/scan", "ui/cards"],
    "ui/cards": ["ui/window", "ui/test", "ui/scan"],
    "ui/test": ["ui/window", "ui/scan"],
    "ui/scan": ["ui/window", "ui/test"],
}


def folder_of(path):
    rel = os.path.relpath(path, ROOT).replace(os.sep, "/")
    parts = rel.split("/")
    if parts[0] in ("core", "ui") and len(parts) > 2:
        return parts[0] + "/" + parts[1]
    return parts[0] if len(parts) > 1 else "."


def resolve(including_file, name):
    for base in [os.path.dirname(including_file)] + [os.path.join(ROOT, s) for s in SEARCH]:
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            return candidate
    return None  # a generated or outside header


def edges():
    found = {}
    for dirpath, _, files in os.walk(ROOT):
        for f in files:
            if not f.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, f)
            with open(path, encoding="utf-8") as fh:
                text = fh.read()
            src = folder_of(path)
            for name in INCLUDE.findall(text):
                target = resolve(path, name)
                if target is None:
                    continue
                dst = folder_of(target)
                if dst != src:
                    found[(src, dst)] = found.get((src, dst), 0) + 1
    return found


def circles(found):
    graph = {}
    for (a, b) in found:
        graph.setdefault(a, set()).add(b)
    out, state, stack = [], {}, []

    def visit(n):
        state[n] = 1
        stack.append(n)
        for m in sorted(graph.get(n, ())):
            if state.get(m) == 1:
                out.append(stack[stack.index(m):] + [m])
            elif m not in state:
                visit(m)
        stack.pop()
        state[n] = 2

    for n in sorted(graph):
        if n not in state:
            visit(n)
    return out


def main(argv):
    found = edges()
    if "--mermaid" in argv:
        print("graph TD")
        def node(name):  # Mermaid ids are letters, digits and "_"; "." is src/main.cpp
            shown = "main.cpp" if name == "." else name
            return f'{"main" if name == "." else name.replace("/", "_")}["{shown}"]'
        for (a, b), n in sorted(found.items()):
            print(f"  {node(a)} --> {node(b)}")
    else:
        for (a, b), n in sorted(found.items()):
            print(f"{a} -> {b} ({n} includes)")
    if "--check" not in argv:
        return 0
    status = 0
    for c in circles(found):
        print("circle: " + " -> ".join(c), file=sys.stderr)
        status = 1
    for (a, b) in found:
        for rule_from, banned in FORBIDDEN.items():
            if (a == rule_from or a.startswith(rule_from + "/")) and any(b == x or b.startswith(x + "/") for x in banned):
                print(f"not allowed: {a} includes {b}", file=sys.stderr)
                status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""The imports between the folders of src/, read from the #include lines of the code.

  import-graph.py [--check] [--mermaid]
  import-graph.py --check-doc | --update-doc [PAGE]

Prints one line per edge "from -> to (n includes)". --mermaid prints a Mermaid drawing instead.
--check exits with status 1 when the folders import each other in a circle, or when one of the
rules of docs/design.md is broken (the core includes no ui; look/ includes no screen; questions/ and
scan/ never include the window).
--check-doc exits with status 1 when the design page (docs/design.md by default) has fallen behind
the code: its drawing is not this script's, or a script of scripts/ or a header of src/ goes
unnamed. --update-doc writes the drawing into the page."""
import os
import re
import sys

TOP = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
ROOT = os.path.join(TOP, "src")
DESIGN_PAGE = os.path.join(TOP, "docs", "design.md")
# The page's drawing: the first Mermaid block after this heading.
DRAWING_HEADING = "## Imports between folders"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# Where a quoted include is looked up, in the build's order: the file's own folder, then these.
SEARCH = ["core", "ui", "."]
# Folders no file of the named folder may include (beyond what a circle check finds).
FORBIDDEN = {
    "core": ["ui"],
    "ui/look": ["ui/window", "ui/questions", "ui/scan", "ui/cards", "ui/dialogs"],
    "ui/dialogs": ["ui/window", "ui/questions", "ui/scan", "ui/cards"],
    "ui/cards": ["ui/window", "ui/questions", "ui/scan"],
    "ui/questions": ["ui/window", "ui/scan"],
    "ui/scan": ["ui/window", "ui/questions"],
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


def mermaid(found):
    def node(name):  # Mermaid ids are letters, digits and "_"; "." is src/main.cpp
        shown = "main.cpp" if name == "." else name
        return f'{"main" if name == "." else name.replace("/", "_")}["{shown}"]'
    return ["graph TD"] + [f"  {node(a)} --> {node(b)}" for (a, b) in sorted(found)]


def drawing_span(lines):
    """Index of the first and one past the last line of the page's drawing, fences excluded."""
    start = lines.index(DRAWING_HEADING)
    first = lines.index("```mermaid", start) + 1
    return first, lines.index("```", first)


def unnamed(page):
    """The scripts and the headers of src/ that the page does not name (a header counts as named by
    its file name or by its class, TName or IName)."""
    missing = []
    for f in sorted(os.listdir(os.path.join(TOP, "scripts"))):
        if os.path.isfile(os.path.join(TOP, "scripts", f)) and f"`{f}`" not in page:
            missing.append(f"scripts/{f}")
    for dirpath, _, files in os.walk(ROOT):
        for f in sorted(files):
            stem, ext = os.path.splitext(f)
            if ext == ".h" and not re.search(r"\b[TI]?" + re.escape(stem) + r"\b", page):
                missing.append(os.path.relpath(os.path.join(dirpath, f), TOP))
    return missing


def check_doc(found, path, update):
    with open(path, encoding="utf-8") as fh:
        text = fh.read()
    lines = text.split("\n")
    try:
        first, last = drawing_span(lines)
    except ValueError:
        print(f"{path}: no Mermaid drawing under \"{DRAWING_HEADING}\"", file=sys.stderr)
        return 1
    drawn = mermaid(found)
    if update:
        lines[first:last] = drawn
        with open(path, "w", encoding="utf-8") as fh:
            fh.write("\n".join(lines))
        return 0
    status = 0
    if lines[first:last] != drawn:
        for line in sorted(set(drawn) - set(lines[first:last])):
            print(f"{path}: the drawing lacks {line.strip()}", file=sys.stderr)
        for line in sorted(set(lines[first:last]) - set(drawn)):
            print(f"{path}: the drawing has {line.strip()}, which the code no longer has", file=sys.stderr)
        print("  python3 scripts/import-graph.py --update-doc draws it again", file=sys.stderr)
        status = 1
    for name in unnamed(text):
        print(f"{path}: {name} is not named on the page", file=sys.stderr)
        status = 1
    return status


def main(argv):
    found = edges()
    for flag in ("--check-doc", "--update-doc"):
        if flag in argv:
            rest = argv[argv.index(flag) + 1:]
            return check_doc(found, rest[0] if rest else DESIGN_PAGE, flag == "--update-doc")
    if "--mermaid" in argv:
        print("\n".join(mermaid(found)))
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

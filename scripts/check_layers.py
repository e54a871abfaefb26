#!/usr/bin/env python3
"""Checks the direction of the include lines under cpp/ against docs/layers.md.

- no folders include each other, directly (a pair) or round a longer loop;
- each folder includes none of the folders its row of "What may include what" forbids:
  the kernel and the rule folders no session folder, the rules no kernel/, foundation/ or
  bindings/;
- the rule folders reach no nanobind or Python header, through any chain of includes (the
  build's own check compiles them without Python; this says which line brings it in).

An include is read as the build resolves it, with cpp/ its one include directory: a quoted one
("korvane/rules/ledger/ledger.h", "../ledger/ledger.h", "keys.h") from the including file's own
directory first, then from cpp/; an angle-bracket one (<korvane/rules/ledger/ledger.h>) from cpp/
only. Includes that name no file of the tree (the standard library, nanobind) are not followed.
A file's folder is its directory. Standard library only, so CI runs it without the package's
environment:
    python3 scripts/check_layers.py [CPP_DIR]
Prints one line per violation and exits 1 if there is any.
"""
import os
import re
import sys

RULES = "korvane/rules"  # the rule folders: ledger, market, ..., backtest
KERNEL = "korvane/kernel"
FOUNDATION = "korvane/foundation"
TABLES = "korvane/sessions/tables"
LIVE = "korvane/sessions/live"
REQUESTS = "korvane/sessions/requests"
MARKETDATA = "korvane/sessions/marketdata"
BACKTEST = "korvane/sessions/backtest"
SESSIONS = "korvane/sessions"

# Folder -> the folders it must not include (docs/layers.md, "What may include what").
FORBIDDEN = {
    RULES: (KERNEL, FOUNDATION, SESSIONS, "bindings"),
    KERNEL: (SESSIONS,),
    TABLES: (LIVE, REQUESTS, MARKETDATA, BACKTEST),
    REQUESTS: (LIVE, TABLES, MARKETDATA, BACKTEST),
    LIVE: (MARKETDATA, BACKTEST),
    MARKETDATA: (LIVE, REQUESTS, TABLES, BACKTEST),
    BACKTEST: (LIVE, REQUESTS, MARKETDATA),
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
PYTHON_HEADER = re.compile(r"^(nanobind/|Python\.h$)")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")


def within(folder, prefix):
    return folder == prefix or folder.startswith(prefix + "/")


def is_forbidden(folder, target):
    for owner, banned_list in FORBIDDEN.items():
        if not within(folder, owner):
            continue
        for banned in banned_list:
            if within(target, banned):
                return banned
    return None


def read_includes(cpp_dir):
    """{file: [(line number, bracket, included path)]} for every source under cpp_dir."""
    found = {}
    for top, dirs, files in os.walk(cpp_dir):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(top, name)
            rel = os.path.relpath(path, cpp_dir).replace(os.sep, "/")
            lines = []
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if match:
                        lines.append((number, match.group(1), match.group(2)))
            found[rel] = lines
    return found


def folder_of(path):
    return os.path.dirname(path) or "."


def as_written(bracket, target):
    """The included name as the line writes it, within its quotes or angle brackets."""
    return f'"{target}"' if bracket == '"' else f"<{target}>"


def resolve(path, bracket, target, files):
    """The file of the tree an include line of path names, as the build finds it; None when it
    names none (a header from outside the tree)."""
    tried = [os.path.join(folder_of(path), target)] if bracket == '"' else []
    tried.append(target)
    for candidate in tried:
        candidate = os.path.normpath(candidate).replace(os.sep, "/")
        if candidate in files:
            return candidate
    return None


def folder_loops(edges):
    """The strongly connected sets of two or more folders (Tarjan's algorithm)."""
    index, low, stack, on_stack, loops = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(edges.get(node, ())):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                group.append(top)
                if top == node:
                    break
            if len(group) > 1:
                loops.append(sorted(group))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return loops


def check(cpp_dir):
    includes = read_includes(cpp_dir)
    # Each include line with the tree file it names (None: outside the tree).
    includes = {path: [(number, as_written(bracket, target),
                        resolve(path, bracket, target, includes))
                       for number, bracket, target in lines]
                for path, lines in includes.items()}
    problems = []
    edges = {}  # folder -> {folder: first (file, line) that includes it}
    for path, lines in includes.items():
        folder = folder_of(path)
        for number, written, target in lines:
            if target is None:
                continue
            target_folder = folder_of(target)
            if target_folder != folder:
                edges.setdefault(folder, {}).setdefault(target_folder, f"{path}:{number}")
            banned = is_forbidden(folder, target_folder)
            if banned:
                shown = target if written == f'"{target}"' else f"{target} (written {written})"
                problems.append(f"{path}:{number}: includes {shown} ({folder} must not "
                                f"include {banned})")

    for loop in folder_loops(edges):
        steps = [f"{a} -> {b} ({edges[a][b]})" for a in loop for b in loop
                 if b in edges.get(a, {})]
        problems.append("folders include each other: " + "; ".join(steps))

    # Python reached from a rule folder, through any chain of includes.
    python_at = {}  # file -> the chain that brings Python in, or None

    def python_chain(path, seen):
        if path in python_at:
            return python_at[path]
        seen.add(path)
        chain = None
        for number, written, target in includes.get(path, ()):
            if (target is None and PYTHON_HEADER.match(written[1:-1])) or \
                    target == "core/record_py.h":
                chain = [f"{path}:{number} {target or written[1:-1]}"]
            elif target is not None and target not in seen:
                below = python_chain(target, seen)
                if below:
                    chain = [f"{path}:{number}"] + below
            if chain:
                break
        python_at[path] = chain
        return chain

    for path in includes:
        if within(folder_of(path), RULES):
            chain = python_chain(path, set())
            if chain:
                problems.append(f"{path}: a rule file reaches Python: " + " -> ".join(chain))
    return problems


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    cpp_dir = argv[1] if len(argv) > 1 else os.path.join(root, "cpp")
    problems = check(cpp_dir)
    for line in problems:
        print(line)
    if problems:
        print(f"{len(problems)} include line(s) against docs/layers.md")
        return 1
    print("includes follow docs/layers.md")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Lists the operations of the session classes that are on the roster but not built yet.

It reads the built module, so it needs `make install` first. Any interpreter runs it
(`python3 scripts/roster-todo.py [ClassName ...]`): one without the package hands the run to the
project's .venv.
"""
import importlib.util
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VENV = os.path.join(ROOT, ".venv")
sys.path.insert(0, os.path.join(ROOT, "tests"))


def in_project_python():
    """Imports the built module, switching to the project's interpreter when this one lacks it."""
    if importlib.util.find_spec("velmora") is None:
        venv_python = os.path.join(VENV, "bin", "python")
        if os.path.realpath(sys.prefix) != os.path.realpath(VENV) and os.path.exists(venv_python):
            os.execv(venv_python, [venv_python, os.path.abspath(__file__), *sys.argv[1:]])
        sys.exit(f"velmora is not installed in {sys.executable}; run `make install` first")
    import velmora.libs.korvane as korvane
    return korvane


korvane = in_project_python()
import roster_data  # noqa: E402


def main(names):
    missing_total = 0
    for cls_name in names or roster_data.ROSTER:
        ops = roster_data.ROSTER[cls_name][3]
        built = vars(getattr(korvane, cls_name))
        missing = [(name, params) for name, params, _help in ops if name not in built]
        missing_total += len(missing)
        print(f"{cls_name}: {len(ops) - len(missing)} of {len(ops)} built")
        for name, params in missing:
            print(f"    {cls_name}.{name}{params}")
    return 0 if missing_total == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

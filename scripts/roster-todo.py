#!/usr/bin/env python3
"""Lists the operations of the session classes that are on the roster but not built yet.

Run with the project's interpreter after `make install`:
    .venv/bin/python scripts/roster-todo.py [ClassName ...]
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))

import roster_data  # noqa: E402
import velmora.libs.korvane as korvane  # noqa: E402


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

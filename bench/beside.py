"""What the benches that run beside another build share: their command line and the run of the
same bench in that build's interpreter, whose figures come back as the last JSON line it prints."""

import argparse
import json
import subprocess


def parser(count, default, help_count, runs):
    """The command line: the bench's one count, --runs, --beside PYTHON and the hidden --json with
    which the other build's run prints its figures."""
    p = argparse.ArgumentParser()
    p.add_argument(count, nargs="?", type=int, default=default, help=help_count)
    p.add_argument("--runs", type=int, default=runs)
    p.add_argument("--beside", metavar="PYTHON",
                   help="another build's interpreter, run on the same bench beside this one")
    p.add_argument("--json", action="store_true", help=argparse.SUPPRESS)
    return p


def other_build(python, script, count):
    """One run of script in the interpreter python: the figures it printed last."""
    done = subprocess.run([python, script, str(count), "--runs", "1", "--json"], check=True,
                          capture_output=True, text=True)
    return json.loads(done.stdout.strip().splitlines()[-1])

"""What the benches that run beside another build share: their command line and the run of the
same bench in that build's interpreter, whose figures come back as the last JSON line it prints."""

import argparse
import json
import subprocess


def parser(count, default, help_count, runs):
    """The command line: the bench's one count, --runs, --beside PYTHON and the hidden --json with
    which the other build's run prints its figures."""
    p = argparse.ArgumentParser()
    p.set_defaults(count_name=count)
    p.add_argument(count, nargs="?", type=int, default=default, help=help_count)
    p.add_argument("--runs", type=int, default=runs)
    p.add_argument("--beside", metavar="PYTHON",
                   help="another build's interpreter, run on the same bench beside this one")
    p.add_argument("--json", action="store_true", help=argparse.SUPPRESS)
    return p


def other_build(python, script, count, options=()):
    """One run of script in the interpreter python, with the bench's options (a list of command
    line words): the figures it printed last."""
    done = subprocess.run([python, script, str(count), *options, "--runs", "1", "--json"],
                          check=True, capture_output=True, text=True)
    return json.loads(done.stdout.strip().splitlines()[-1])


def runs(a, script, run_once, line, options=()):
    """The bench's runs: each run's figures from run_once(count), printed by line, and with
    --beside the same run in the other build printed under it (with --json, only the figures).
    options: the bench's own options, as command line words, for the other build's run."""
    count = getattr(a, a.count_name)
    for n in range(a.runs):
        mine = run_once(count)
        if a.json:
            print(json.dumps(mine), flush=True)
            continue
        print(f"run {n + 1}: {line(mine)}", flush=True)
        if a.beside:
            print(f"  beside: {line(other_build(a.beside, script, count, options))}", flush=True)

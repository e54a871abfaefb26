"""The include-direction check CI runs (scripts/check_layers.py): the real tree passes, and a small
tree with one wrong include line fails, naming the line."""

import os
import subprocess
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "scripts", "check_layers.py")

# A tree that follows the layers of docs/layers.md: bindings -> sessions -> kernel -> rules -> core,
# the live session over the request engine and the table forms, the backtest over the tables.
BASE = {
    "core/text.h": "",
    "core/record_py.h": "#include <nanobind/nanobind.h>\n",
    "ctp/records/trade.h": '#include "core/text.h"\n',
    "korvane/rules/ledger/ledger.h": '#include "core/text.h"\n#include "ctp/records/trade.h"\n',
    "korvane/rules/ledger/keys.h": '#include "ledger.h"\n',
    "korvane/rules/market/spread.h": '#include "korvane/rules/ledger/ledger.h"\n',
    "korvane/rules/accounting/fees.h": '#include "../market/spread.h"\n',
    "korvane/rules/backtest/fill.h": '#include <korvane/rules/accounting/fees.h>\n',
    "korvane/foundation/folders.h": '#include "core/text.h"\n',
    "korvane/kernel/delivery.h": '#include "korvane/rules/backtest/fill.h"\n'
                                 '#include "korvane/foundation/folders.h"\n'
                                 '#include "core/record_py.h"\n',
    "korvane/sessions/tables/detail_table.h": '#include "korvane/kernel/delivery.h"\n',
    "korvane/sessions/requests/road.h": '#include "korvane/kernel/delivery.h"\n',
    "korvane/sessions/live/trader_api.h": '#include "korvane/sessions/requests/road.h"\n'
                                          '#include "korvane/sessions/tables/detail_table.h"\n',
    "korvane/sessions/marketdata/md_api.h": '#include "korvane/kernel/delivery.h"\n',
    "korvane/sessions/backtest/api.h": '#include "korvane/sessions/tables/detail_table.h"\n',
    "bindings/korvane/module.cpp": '#include "korvane/sessions/live/trader_api.h"\n'
                                   '#include "korvane/sessions/backtest/api.h"\n'
                                   '#include "korvane/sessions/marketdata/md_api.h"\n',
}

def run(tree, tmp_path):
    for rel, text in tree.items():
        path = tmp_path / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    done = subprocess.run([sys.executable, SCRIPT, str(tmp_path)], capture_output=True,
                          text=True, timeout=60)
    return done.returncode, done.stdout


def test_the_tree_follows_its_layers():
    done = subprocess.run([sys.executable, SCRIPT], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stdout + done.stderr


def test_a_tree_that_follows_the_layers_passes(tmp_path):
    assert run(BASE, tmp_path) == (0, "includes follow docs/layers.md\n")


@pytest.mark.parametrize("extra, expected", [
    # a rule folder reaching up into the kernel or a session, however the include is written
    ({"korvane/rules/fills/book.h": '#include "korvane/kernel/delivery.h"\n'},
     "korvane/rules/fills/book.h:1: includes korvane/kernel/delivery.h"),
    ({"korvane/rules/fills/book.h": '#include <korvane/kernel/delivery.h>\n'},
     "korvane/rules/fills/book.h:1: includes korvane/kernel/delivery.h (written "
     "<korvane/kernel/delivery.h>) (korvane/rules/fills must not include korvane/kernel)"),
    ({"korvane/rules/fills/book.h": '#include "../../kernel/delivery.h"\n'},
     "korvane/rules/fills/book.h:1: includes korvane/kernel/delivery.h (written "
     '"../../kernel/delivery.h") (korvane/rules/fills must not include korvane/kernel)'),
    ({"korvane/rules/fills/book.h": '#include "../../foundation/folders.h"\n'},
     "korvane/rules/fills/book.h:1: includes korvane/foundation/folders.h"),
    ({"korvane/rules/backtest/take.h": '\n#include "korvane/sessions/backtest/api.h"\n'},
     "korvane/rules/backtest/take.h:2: includes korvane/sessions/backtest/api.h"),
    # the kernel reaching into a session folder
    ({"korvane/kernel/route.h": '#include "korvane/sessions/live/trader_api.h"\n'},
     "korvane/kernel/route.h:1: includes korvane/sessions/live/trader_api.h"),
    ({"korvane/kernel/route.h": '#include "../sessions/tables/detail_table.h"\n'},
     "korvane/kernel/route.h:1: includes korvane/sessions/tables/detail_table.h"),
    # one session borrowing from another, and market data from the trader's session
    ({"korvane/sessions/backtest/host.h": '#include "korvane/sessions/live/trader_api.h"\n'},
     "korvane/sessions/backtest/host.h:1: includes korvane/sessions/live/trader_api.h"),
    ({"korvane/sessions/marketdata/feed.h": '#include "korvane/sessions/live/trader_api.h"\n'},
     "korvane/sessions/marketdata/feed.h:1: includes korvane/sessions/live/trader_api.h"),
    # the table forms and the request engine stay below the live session, and apart
    ({"korvane/sessions/tables/rows.h": '#include "korvane/sessions/live/trader_api.h"\n'},
     "korvane/sessions/tables/rows.h:1: includes korvane/sessions/live/trader_api.h"),
    ({"korvane/sessions/requests/ask.h": '#include <korvane/sessions/tables/detail_table.h>\n'},
     "korvane/sessions/requests/ask.h:1: includes korvane/sessions/tables/detail_table.h"),
    ({"korvane/sessions/backtest/send.h": '#include "../requests/road.h"\n'},
     "korvane/sessions/backtest/send.h:1: includes korvane/sessions/requests/road.h"),
    # nothing below the bindings includes them
    ({"korvane/rules/orders/find.h": '#include "bindings/korvane/module.cpp"\n'},
     "korvane/rules/orders/find.h:1: includes bindings/korvane/module.cpp"),
    # two rule folders both ways, and a loop round three
    ({"korvane/rules/ledger/mark.h": '#include "korvane/rules/market/spread.h"\n'},
     "folders include each other: korvane/rules/ledger -> korvane/rules/market"),
    ({"korvane/rules/ledger/fee_use.h": '#include "korvane/rules/accounting/fees.h"\n'},
     "korvane/rules/accounting -> korvane/rules/market"),
    # Python brought into a rule through a header in between
    ({"core/forms.h": '#include "core/record_py.h"\n',
      "korvane/rules/market/chain.h": '#include "core/forms.h"\n'},
     "korvane/rules/market/chain.h: a rule file reaches Python: korvane/rules/market/chain.h:1"
     " -> core/forms.h:1 core/record_py.h"),
    ({"korvane/rules/entry/check.h": '#include <Python.h>\n'},
     "korvane/rules/entry/check.h: a rule file reaches Python"),
    ({"korvane/rules/entry/check.h": '#include <core/record_py.h>\n'},
     "korvane/rules/entry/check.h: a rule file reaches Python: korvane/rules/entry/check.h:1"
     " core/record_py.h"),
    ({"korvane/rules/entry/check.h": '#include "../ledger/forms.h"\n',
      "korvane/rules/ledger/forms.h": '#include "../../../core/record_py.h"\n'},
     "korvane/rules/entry/check.h: a rule file reaches Python: korvane/rules/entry/check.h:1"
     " -> korvane/rules/ledger/forms.h:1 core/record_py.h"),
])
def test_a_wrong_include_is_named(tmp_path, extra, expected):
    code, out = run({**BASE, **extra}, tmp_path)
    assert code == 1
    assert expected in out, out

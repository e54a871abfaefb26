"""Saving the order file of a long live day: one save after one order changed, as the save thread
makes it (the rows taken under data_lock, the file's text made from the last one, the file
replaced).

Run by hand after `make install`:
    .venv/bin/python bench/order_save.py [orders] [--previous PYTHON]
A ledger of the test module holds 100k live orders (by default) on 100 instruments, every tenth of
them traded (a fill price); none holds a backtest's outcome, as no live order does. Each round
changes one order and handles the "order" save signal into a temporary folder. With --previous,
the same rounds run under another build's interpreter (the previous version's .venv, say) in the
same run, and both lines are printed; the files both write are compared byte for byte.
"""

import hashlib
import os
import subprocess
import sys
import tempfile
import time

from velmora.libs import _coretest

ROUNDS = 40


def orders(n):
    out = {}
    for k in range(n):
        oid = f"1_5_{k:>8}"
        o = dict(order_id=oid, InstrumentID=f"rb{2600 + k % 100}", ExchangeID="SHFE",
                 OrderSysID=f"{k:>12}", OrderStatus="0" if k % 10 == 3 else "5",
                 CombOffsetFlag="0", Direction=str(k % 2), OrderMemo=f"m{k % 1000}",
                 VolumeTotalOriginal=1, LimitPrice=3500.0 + k % 50, InsertTime="09:30:00")
        if k % 10 == 3:
            o.update(VolumeTraded=1, trade_price=o["LimitPrice"])
        out[oid] = o
    return out


def measure(n):
    """Milliseconds per save, and the digest of the last file written."""
    books = _coretest.lookups.Books()
    books.set_orders(orders(n))
    with tempfile.TemporaryDirectory() as folder:
        assert books.save(folder, "order") == []  # the first file: every line made
        spent = 0.0
        for r in range(ROUNDS):
            books.update_order(f"1_5_{(r * 7919) % n:>8}", dict(OrderStatus="1"))
            start = time.perf_counter()
            assert books.save(folder, "order") == []
            spent += time.perf_counter() - start
        with open(os.path.join(folder, "order.csv"), "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()[:16]
    return spent / ROUNDS * 1e3, digest


def main(argv):
    n = int(argv[0]) if argv and argv[0].isdigit() else 100_000
    if "--line" in argv:  # run by another build's bench: the figures alone
        ms, digest = measure(n)
        print(f"{ms} {digest}")
        return
    ms, digest = measure(n)
    print(f"{n}-order live book, one order changed, then the order file saved "
          f"({ROUNDS} rounds), milliseconds per save")
    print(f"  this build      {ms:8.1f}")
    if "--previous" in argv:
        python = argv[argv.index("--previous") + 1]
        out = subprocess.run([python, os.path.abspath(__file__), str(n), "--line"], check=True,
                             capture_output=True, text=True, cwd=tempfile.gettempdir()).stdout
        before, before_digest = out.split()
        before = float(before)
        print(f"  previous build  {before:8.1f}   previous / this {before / ms:5.2f}x")
        print(f"  files alike: {before_digest == digest}")


if __name__ == "__main__":
    main(sys.argv[1:])

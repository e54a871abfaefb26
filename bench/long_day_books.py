"""What a long day of fills leaves, this build beside another: the same fills must leave the
same books, events and files, to the byte.

Run by hand after `make install`:
    .venv/bin/python bench/long_day_books.py [fills] --beside PYTHON

Runs the long day of bench/long_day.py (the front answers none of the session's funds and
position queries after the start-up, so that the books are those of the returns alone, the same
in every run), a mixed day of as many fills (rb2601 and DCE's m2601 over lots held from an
earlier day, which some closes take, and a tick of one of them after every 10 fills, to which the
session marks them) and the fill-heavy backtest, in this build and in the build of PYTHON (the
build before: /work/base-venv/bin/python), and compares:
  live, mixed  every event the session pushed, in order; its books (details, combination
               details, orders, trades, broker positions, positions, funds) and their tables;
               every file it saved, once the last save is written;
  backtest     every event, its books and result rows, and every file of its result folder.
Events and books are compared by their Python text forms (repr: floats to the last bit, keys in
order), files byte for byte. The few values that tell when a run took place (a receipt time,
dated log files) differ between two runs of one build too: `MOMENTS` names them, and they are
compared blanked. Prints what differs, or that nothing does.
"""

import argparse
import os
import pickle
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "tests")]

import long_day  # noqa: E402
from live_session import USER  # noqa: E402

LIVE_BOOKS = ("_PositionDetailDict", "_PositionCombineDetailDict", "_OrderDict", "_TradeDict",
              "_PositionDict", "_Position", "_AccountDict", "_PositionDetailData",
              "_PositionCombineDetailData", "_OrderData", "_TradeData", "_PositionData",
              "_AccountData")
BACKTEST_BOOKS = LIVE_BOOKS + ("_result_data",)
SIDES = ("live", "mixed", "backtest")
# Keys whose values are moments of the run itself.
MOMENTS = ("local_timestamp",)


def blanked(value):
    """value with every entry under a MOMENTS key blanked, in dicts and lists at any depth; a
    set in order (its own order follows the process's string hashes)."""
    if isinstance(value, dict):
        return {k: "<moment>" if k in MOMENTS else blanked(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return type(value)(blanked(v) for v in value)
    if isinstance(value, (set, frozenset)):
        return sorted(value)
    return value


def text(value):
    """The Python text form of a book or event, moments blanked; a table by its rows."""
    if hasattr(value, "to_dicts"):
        value = {"columns": list(value.columns), "rows": value.to_dicts()}
    return repr(blanked(value))


def books_of(api, names):
    return {n: text(getattr(api, n)) for n in names if hasattr(api, n)}


def files_under(folder):
    """{path under folder: bytes} of every file but the dated logs (their lines carry the time
    of day)."""
    out = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            rel = os.path.relpath(path, folder)
            if name.endswith(".txt") and name[:4].isdigit():
                continue
            with open(path, "rb") as f:
                out[rel] = f.read()
    return out


EARLIER = "20261211"
M = dict(InstrumentID="m2601", ExchangeID="DCE", ProductID="m", ProductClass="1",
         VolumeMultiple=10, PriceTick=1.0, MaxLimitOrderVolume=500, MinLimitOrderVolume=1,
         ExpireDate="20260115")


def earlier_detail(InstrumentID, ExchangeID, TradeID, Volume, price):
    return dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, Direction="0",
                OpenDate=EARLIER, TradeID=f"{TradeID:>12}", Volume=Volume, OpenPrice=price,
                TradeType="0", TradingDay=EARLIER, HedgeFlag="1", LastSettlementPrice=price + 7,
                SettlementPrice=price + 7, TimeFirstVolume=Volume if ExchangeID == "DCE" else 0)


def mixed_account(ex):
    """Lots from an earlier day, opened before any of the day's (the first details of the
    book): 40 of rb2601 and 6 of m2601 (DCE), its instrument and rates."""
    ex.load_instruments([M])
    ex.load_margin_rates([dict(InstrumentID="m", LongMarginRatioByMoney=0.08,
                               ShortMarginRatioByMoney=0.09)])
    ex.load_commission_rates([dict(InstrumentID="m", OpenRatioByVolume=1.5,
                                   CloseRatioByVolume=1.5, CloseTodayRatioByVolume=0.75)])
    ex.load_position_details(USER, [
        earlier_detail("rb2601", "SHFE", 101, 40, 3480.0),
        earlier_detail("m2601", "DCE", 201, 6, 2900.0)])


def mixed_returns(n):
    """A day of two exchanges over lots held from before: rb2601 opened and closed today in
    turn, but every 100th close takes one of the earlier lots instead (40 of them, the book's
    first detail); m2601 bought and sold in turn on DCE, whose closes take the oldest lots first
    (the earlier ones, then each day's lot)."""
    k, step = divmod(n, 4)
    if step == 0:
        return long_day.returns_of(n, "rb2601", "SHFE", "0", "0", 3500.0 + k % 11)
    if step == 1:
        earlier = k % 25 == 0 and k // 25 < 40
        return long_day.returns_of(n, "rb2601", "SHFE", "1", "1" if earlier else "3",
                                   3497.0 + k % 7)
    if step == 2:
        return long_day.returns_of(n, "m2601", "DCE", "0", "0", 2900.0 + k % 9)
    return long_day.returns_of(n, "m2601", "DCE", "1", "1", 2903.0 - k % 5)


def mixed_ticks(n):
    """Ticks of the two instruments in turn."""
    if n // 10 % 2:
        return long_day.tick(n, "m2601", "DCE", 2900.0)
    return long_day.tick(n)


def live_dump(fills, **day):
    with tempfile.TemporaryDirectory(prefix="velmora-day-books-") as folder:
        seen, books = [], {}

        def at_end(api):
            # The last fill's save signal is written within a save interval.
            time.sleep(3 * 0.5)
            books.update(books_of(api, LIVE_BOOKS))

        long_day.quietly(lambda: long_day.live_day(fills, hold_answers=True, folder=folder,
                                                   seen=seen, at_end=at_end, **day))
        return {"events": [text(e) for e in seen], "books": books, "files": files_under(folder)}


def dump(fills):
    """What this build's runs leave."""
    out = {"live": live_dump(fills),
           "mixed": live_dump(fills, returns=mixed_returns, account=mixed_account,
                              tick_every=10, ticks=mixed_ticks)}
    with tempfile.TemporaryDirectory(prefix="velmora-backtest-books-") as folder:
        seen, books = [], {}
        long_day.quietly(lambda: long_day.backtest_day(
            fills, folder=folder, seen=seen,
            at_end=lambda api: books.update(books_of(api, BACKTEST_BOOKS))))
        out["backtest"] = {"events": [text(e) for e in seen], "books": books,
                           "files": files_under(folder)}
    return out


def run_in(python, fills):
    with tempfile.NamedTemporaryFile(suffix=".pickle", delete=False) as f:
        path = f.name
    try:
        subprocess.run([python, os.path.abspath(__file__), str(fills), "--dump", path],
                       check=True, stdout=subprocess.DEVNULL)
        with open(path, "rb") as f:
            return pickle.load(f)
    finally:
        os.unlink(path)


def compare(mine, theirs):
    """Lines naming what differs; none when both runs left the same."""
    lines = []
    for side in SIDES:
        a, b = mine[side], theirs[side]
        if len(a["events"]) != len(b["events"]):
            lines.append(f"{side}: {len(a['events'])} events beside {len(b['events'])}")
        for n, (x, y) in enumerate(zip(a["events"], b["events"])):
            if x != y:
                lines.append(f"{side}: event {n} differs:\n  {x[:300]}\n  {y[:300]}")
                break
        for kind in ("books", "files"):
            for name in sorted(set(a[kind]) | set(b[kind])):
                if a[kind].get(name) != b[kind].get(name):
                    lines.append(f"{side}: {kind[:-1]} {name} differs")
    return lines


def summary(run):
    return "\n  ".join(
        f"{side}: {len(run[side]['events'])} events, {len(run[side]['books'])} books, "
        f"files {', '.join(f'{n} ({len(v)} B)' for n, v in sorted(run[side]['files'].items()))}"
        for side in SIDES)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("fills", nargs="?", type=int, default=10_000)
    p.add_argument("--beside", metavar="PYTHON", help="the other build's interpreter")
    p.add_argument("--dump", metavar="PATH", help=argparse.SUPPRESS)
    a = p.parse_args()
    if a.dump:
        with open(a.dump, "wb") as f:
            pickle.dump(dump(a.fills), f)
        return 0
    if not a.beside:
        p.error("--beside PYTHON is needed: the build to compare with")
    mine, theirs = run_in(sys.executable, a.fills), run_in(a.beside, a.fills)
    print(f"{a.fills} fills\nthis build:\n  {summary(mine)}\nbeside:\n  {summary(theirs)}")
    lines = compare(mine, theirs)
    print("\n".join(lines) if lines else "the same: every event, book and file")
    return 1 if lines else 0


if __name__ == "__main__":
    sys.exit(main())

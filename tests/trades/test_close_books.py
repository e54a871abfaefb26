"""The books after a close, held against a hand book: which lots the close took on each detail,
what every detail keeps (lots, margins, profits once valued), the position, and the funds' close
and position profit, which must add up to the whole result of the lots since the previous
settlement, whatever lots the close took.

One long side of x (contract 10) and one short side of y: P, 2 plain x lots opened earlier; Q, 2
plain y lots opened earlier; a combination SP x&y of 4 lots opened earlier (legs L on x, Ly on
y); T, 1 x lot opened today at 2891. A close of x sells at 2889; a combination order also buys
y back at 2945. The books are then valued at 2895 (x) and 2940 (y)."""

import pytest

from velmora.libs._coretest import ledger_value_details
from velmora.libs._coretest import positions as P
from velmora.libs._coretest import Ledger

from trade_booking_helpers import TODAY, EARLIER, booking, combine, detail, instrument, key, trade

M = 10
X_EXIT, Y_EXIT, X_MARK, Y_MARK = 2889.0, 2945.0, 2895.0, 2940.0
X_SETTLE, Y_SETTLE = 2885.0, 2950.0
# Margin per lot: 12 % of the last settlement for earlier lots, of the opening price for today's;
# the exchange's half of it.
RATE = 0.12
MARGINS = {"x": dict(LongMarginRatioByMoney=RATE), "y": dict(ShortMarginRatioByMoney=RATE)}
SPREAD = "SP x&y"


def margin(price):
    return price * M * RATE


# name: (instrument, direction, lots, open, open day, trade id, trade type, margin per lot)
DETAILS = {
    "P": ("x", "0", 2, 2880.0, EARLIER, "1", "0", margin(X_SETTLE)),
    "L": ("x", "0", 4, 2870.0, EARLIER, "2", "4", margin(X_SETTLE)),
    "Ly": ("y", "1", 4, 2960.0, EARLIER, "3", "4", margin(Y_SETTLE)),
    "Q": ("y", "1", 2, 2960.0, EARLIER, "4", "0", margin(Y_SETTLE)),
    "T": ("x", "0", 1, 2891.0, TODAY, "5", "0", margin(2891.0)),
}
HELD = {"plain": ("P", "Q", "T"), "combined": ("L", "Ly", "T"),
        "both": ("P", "Q", "L", "Ly", "T")}
# A released lot lives on under the key of its leg with trade type "0".
RELEASED = {"Rx": "L", "Ry": "Ly"}


def instruments(exchange):
    return {i: instrument(i, exchange, M, LongMarginRatio=RATE / 2, ShortMarginRatio=RATE / 2)
            for i in "xy"}


def record(name, exchange):
    ins, direction, lots, price, day, trade_id, kind, per_lot = DETAILS[name]
    first = lots if exchange in ("DCE", "GFEX") else 0
    settle = X_SETTLE if ins == "x" else Y_SETTLE
    return detail(trade_id, day, lots, price, Direction=direction, InstrumentID=ins,
                  ExchangeID=exchange, LastSettlementPrice=price if day == TODAY else settle,
                  Margin=per_lot * lots, ExchMargin=per_lot * lots / 2, TimeFirstVolume=first,
                  TradeType=kind)


def books(exchange, held):
    details = {n: record(n, exchange) for n in HELD[held]}
    combos = {}
    if "L" in details:
        combos = {f"101{EARLIER}{n}{details[leg]['TradeID']}": combine(
            "101", n, details[leg], 4, SPREAD, Margin=4000.0, ExchMargin=2000.0)
            for n, leg in enumerate(("L", "Ly"))}
    return details, combos


# The hand book of each close: for every detail, (Volume, TimeFirstVolume) afterwards, and per
# instrument the lots whose close profit was booked, each as (base price, exit price).
# exchange, books, order, lots, {detail: (Volume, TimeFirstVolume)}, combination lots left
# (leg one, leg two), {instrument: [(lots, base) closed]}
X_OLD, X_NEW, Y_OLD = (2, X_SETTLE), (1, 2891.0), (1, Y_SETTLE)
CASES = [
    # Plain lots only: the oldest go, wherever lots are counted.
    *[(e, "plain", "single", 2, dict(P=(0, 0), T=(1, 1), Q=(2, 2)), None,
       dict(x=[(2, X_SETTLE)])) for e in ("DCE", "GFEX")],
    ("CZCE", "plain", "single", 2, dict(P=(0, 0), T=(1, 0), Q=(2, 0)), None,
     dict(x=[(2, X_SETTLE)])),
    ("SHFE", "plain", "single", 2, dict(P=(0, 0), T=(1, 0), Q=(2, 0)), None,
     dict(x=[(2, X_SETTLE)])),
    # Combined lots beside a lot opened today. Dalian books the close on the oldest lots (two of
    # the combined ones) and takes the plain lot's place first: one combined lot leaves its
    # combination, whose y lot is released. Zhengzhou closes the plain lot, then a combined one.
    *[(e, "combined", "single", 2,
       dict(L=(3, 2), T=(0, 1), Ly=(3, 4), Ry=(1, 0)), (3, 3),
       dict(x=[(2, X_SETTLE)])) for e in ("DCE", "GFEX")],
    ("CZCE", "combined", "single", 2, dict(L=(3, 0), T=(0, 0), Ly=(3, 0), Ry=(1, 0)), (3, 3),
     dict(x=[(1, 2891.0), (1, X_SETTLE)])),
    # Both at once, 4 lots.
    *[(e, "both", "single", 4,
       dict(P=(0, 0), L=(3, 2), T=(0, 1), Q=(2, 2), Ly=(3, 4), Ry=(1, 0)), (3, 3),
       dict(x=[(4, X_SETTLE)])) for e in ("DCE", "GFEX")],
    ("CZCE", "both", "single", 4,
     dict(P=(0, 0), L=(3, 0), T=(0, 0), Q=(2, 0), Ly=(3, 0), Ry=(1, 0)), (3, 3),
     dict(x=[(3, X_SETTLE), (1, 2891.0)])),
    # Combination orders: x sold and y bought back, the same lots of each. With both held,
    # Dalian's older combined y lots are closed by TimeFirstVolume while the plain ones give
    # their place, so each keeps the count of the other.
    *[(e, "plain", "spread", 2, dict(P=(0, 0), T=(1, 1), Q=(0, 0)), None,
       dict(x=[(2, X_SETTLE)], y=[(2, Y_SETTLE)])) for e in ("DCE", "GFEX")],
    ("CZCE", "plain", "spread", 2, dict(P=(0, 0), T=(1, 0), Q=(0, 0)), None,
     dict(x=[(2, X_SETTLE)], y=[(2, Y_SETTLE)])),
    ("SHFE", "plain", "spread", 2, dict(P=(0, 0), T=(1, 0), Q=(0, 0)), None,
     dict(x=[(2, X_SETTLE)], y=[(2, Y_SETTLE)])),
    *[(e, "combined", "spread", 2, dict(L=(2, 2), T=(0, 1), Ly=(2, 2), Rx=(1, 0)), (2, 2),
       dict(x=[(2, X_SETTLE)], y=[(2, Y_SETTLE)])) for e in ("DCE", "GFEX")],
    ("CZCE", "combined", "spread", 2, dict(L=(2, 0), T=(0, 0), Ly=(2, 0), Rx=(1, 0), Ry=(0, 0)),
     (2, 2), dict(x=[(1, 2891.0), (1, X_SETTLE)], y=[(2, Y_SETTLE)])),
    *[(e, "both", "spread", 4,
       dict(P=(0, 0), L=(2, 2), T=(0, 1), Q=(0, 2), Ly=(2, 0), Rx=(1, 0)), (2, 2),
       dict(x=[(4, X_SETTLE)], y=[(4, Y_SETTLE)])) for e in ("DCE", "GFEX")],
    ("CZCE", "both", "spread", 4,
     dict(P=(0, 0), L=(2, 0), T=(0, 0), Q=(0, 0), Ly=(2, 0), Rx=(1, 0), Ry=(0, 0)), (2, 2),
     dict(x=[(3, X_SETTLE), (1, 2891.0)], y=[(4, Y_SETTLE)])),
]


def close(exchange, details, combos, order, lots):
    ins = instruments(exchange)
    by_key = {key(d): d for d in details.values()}
    if order == "single":
        return booking.close_fill(ins, by_key, combos,
                                  trade("1", "1", lots, X_EXIT, ExchangeID=exchange), TODAY,
                                  MARGINS)
    return booking.combination_close(
        ins, by_key, combos, trade("1", "1", lots, X_EXIT, ExchangeID=exchange, TradeType="4"),
        SPREAD, "0", X_EXIT, Y_EXIT, TODAY, MARGINS)


def found(out, details):
    """The records after the close, by the names of the hand book."""
    got = {n: out["details"][key(d)] for n, d in details.items()}
    for n, leg in RELEASED.items():
        if leg in details:
            k = key(dict(details[leg], TradeType="0"))
            if k in out["details"]:
                got[n] = out["details"][k]
    return got


def sign(ins):
    return 1 if ins == "x" else -1


def lot_result(ins, base, exit_price):
    return (exit_price - base) * M * sign(ins)


def counted(exchange, d):
    return d["TimeFirstVolume"] if exchange in ("DCE", "GFEX") else d["Volume"]


@pytest.mark.parametrize("exchange,held,order,lots,after,combined,closed", CASES,
                         ids=["-".join(c[:3]) for c in CASES])
def test_close_books_against_the_hand_book(exchange, held, order, lots, after, combined, closed):
    details, combos = books(exchange, held)
    out = close(exchange, details, combos, order, lots)
    assert out["unmatched"] in (0, (0, 0)) and out["skipped"] == []
    got = found(out, details)

    # Lots of every detail and of every combination.
    assert {n: (d["Volume"], d["TimeFirstVolume"]) for n, d in got.items()} == after
    if combined:
        assert [c["TotalAmt"] for c in out["combine_details"].values()] == list(combined)
        assert [c["Margin"] for c in out["combine_details"].values()] == pytest.approx(
            [1000.0 * n for n in combined])

    # Margins go with the lots each detail holds (Volume); a released lot is margined at its last
    # settlement, as every lot opened on an earlier day.
    for n, d in got.items():
        source = DETAILS[RELEASED.get(n, n)]
        assert (d["Margin"], d["ExchMargin"]) == pytest.approx(
            (source[7] * d["Volume"], source[7] * d["Volume"] / 2)), n

    # The close profit: booked once, on the lots the hand book names.
    hand_close = {i: sum(q * lot_result(i, base, X_EXIT if i == "x" else Y_EXIT)
                         for q, base in closed.get(i, [])) for i in "xy"}
    for i in "xy":
        assert sum(d["CloseProfitByDate"] for d in got.values()
                   if d["InstrumentID"] == i) == pytest.approx(hand_close[i]), i

    # Valued at the marks: every lot held, counted where the positions count it, once.
    quotes = {i: dict(InstrumentID=i, LastPrice=p, LowerLimitPrice=0.0, UpperLimitPrice=1e9)
              for i, p in (("x", X_MARK), ("y", Y_MARK))}
    _, valued = ledger_value_details(out["details"], instruments(exchange), quotes, TODAY)
    hand_position = {"x": 0.0, "y": 0.0}
    for n, d in got.items():
        v = valued[key(d)]
        base = d["OpenPrice"] if d["OpenDate"] == TODAY else d["LastSettlementPrice"]
        mark = X_MARK if d["InstrumentID"] == "x" else Y_MARK
        q = counted(exchange, d)
        expected = q * lot_result(d["InstrumentID"], base, mark)
        assert v["PositionProfitByDate"] == pytest.approx(expected), n
        assert v["PositionProfitByTrade"] == pytest.approx(
            q * lot_result(d["InstrumentID"], d["OpenPrice"], mark)), n
        hand_position[d["InstrumentID"]] += expected

    # The funds' figures after the fill, and the whole result of the lots since the previous
    # settlement, which no choice of the lots closed changes.
    books_after = Ledger()
    for i, r in instruments(exchange).items():
        books_after.set_instrument(i, r)
    books_after.assign_details(valued)
    close_profit, position_profit, *_ = books_after.detail_sums(False)
    assert close_profit == pytest.approx(sum(hand_close.values()))
    assert position_profit == pytest.approx(sum(hand_position.values()))
    for i, mark, exit_price in (("x", X_MARK, X_EXIT), ("y", Y_MARK, Y_EXIT)):
        before = [DETAILS[n] for n in HELD[held] if DETAILS[n][0] == i]
        whole = sum(n * lot_result(i, price if day == TODAY else
                                   (X_SETTLE if i == "x" else Y_SETTLE), mark)
                    for _, _, n, price, day, *_ in before)
        taken = sum(q for q, _ in closed.get(i, []))
        whole -= taken * lot_result(i, exit_price, mark)
        assert hand_close[i] + hand_position[i] == pytest.approx(whole), i

    # The positions: lots, today's apart, position price, profit at the mark and margin.
    pos_books = P.Books(instruments(exchange), details=valued, TradingDay=TODAY,
                        quotes={i: dict(q, PreSettlementPrice=0.0) for i, q in quotes.items()})
    for i, side in (("x", "long"), ("y", "short")):
        p = pos_books.position(i)["result"]
        mine = [d for d in got.values() if d["InstrumentID"] == i]
        held_lots = sum(counted(exchange, d) for d in mine)
        today = sum(counted(exchange, d) for d in mine if d["OpenDate"] == TODAY)
        assert (p[f"pos_{side}"], p[f"pos_{side}_today"]) == (held_lots, today), i
        assert p["margin"] == pytest.approx(sum(d["Margin"] for d in mine))
        if held_lots:
            cost = sum(counted(exchange, d) * (d["OpenPrice"] if d["OpenDate"] == TODAY
                                               else d["LastSettlementPrice"]) for d in mine)
            assert p[f"position_price_{side}"] == pytest.approx(cost / held_lots)
            assert p[f"position_profit_{side}"] == pytest.approx(hand_position[i]), i

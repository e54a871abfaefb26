"""Closes of combination orders: a trade on leg one closes its lots on both legs. A long spread
SP x&y is long x (multiplier 10) and short y (multiplier 5); it is closed by selling x and buying
y. The books hold plain details of each leg, the order's own combination 101 (x on LegID 0, y on
LegID 1) and another combination 201 of x with z."""

import pytest

from trade_booking_helpers import (EARLIER, TODAY, booking, combine, detail, instrument, key,
                                   trade)

SPREAD = "SP x&y"
P1, P2 = 110.0, 40.0
MARGINS = {i: dict(LongMarginRatioByMoney=0.1, ShortMarginRatioByMoney=0.1) for i in "xyz"}


def instruments(exchange, x_options=""):
    return {"x": instrument("x", exchange, 10, OptionsType=x_options),
            "y": instrument("y", exchange, 5), "z": instrument("z", exchange, 2)}


def plain(leg, lots, TradeID, OpenDate=EARLIER, exchange="DCE", **extra):
    return detail(TradeID, OpenDate, lots, 100.0 if leg == "x" else 50.0,
                  Direction="0" if leg == "x" else "1", InstrumentID=leg, ExchangeID=exchange,
                  Margin=30.0 * lots, ExchMargin=15.0 * lots, **extra)


def pair(ComTradeID, legs, lots, TradeIDs, OpenDate=EARLIER, exchange="DCE"):
    """A combination of lots on each of its two legs: the leg details and their combination
    details."""
    a, b = (plain(leg, lots, t, OpenDate, exchange, TradeType="4")
            for leg, t in zip(legs, TradeIDs))
    comb = "SP " + "&".join(legs)
    return [a, b], [combine(ComTradeID, n, d, lots, CombInstrumentID=comb, Margin=60.0 * lots,
                            ExchMargin=30.0 * lots) for n, d in enumerate((a, b))]


def ckey(c):
    return c["ComTradeID"] + c["OpenDate"] + str(c["LegID"]) + c["TradeID"]


def books(exchange, px=0, py=0, own=0, other=0, own_day=EARLIER, py_day=EARLIER):
    details, combos = {}, {}
    if px:
        details["px"] = plain("x", px, "1", exchange=exchange)
    if py:
        details["py"] = plain("y", py, "2", py_day, exchange=exchange)
    if own:
        (details["ox"], details["oy"]), (combos["101x"], combos["101y"]) = pair(
            "101", "xy", own, ("11", "12"), own_day, exchange)
    if other:
        (details["ax"], details["az"]), (combos["201x"], combos["201z"]) = pair(
            "201", "xz", other, ("21", "22"), exchange=exchange)
    return details, combos


def close(exchange, details, combos, volume, flag="1", x_options=""):
    return booking.combination_close(
        instruments(exchange, x_options), {key(d): d for d in details.values()},
        {ckey(c): c for c in combos.values()},
        trade("1", flag, volume, P1, ExchangeID=exchange, TradeType="4"), SPREAD, "0", P1, P2,
        TODAY, MARGINS)


def released(d):
    return key(dict(d, TradeType="0"))


def lots_after(out, details, combos):
    """Volume of every detail and of its released detail, TotalAmt of every combination detail."""
    got = {n: out["details"][key(d)]["Volume"] for n, d in details.items()}
    got.update({n + "0": out["details"][released(d)]["Volume"] for n, d in details.items()
                if d["TradeType"] == "4" and released(d) in out["details"]})
    got.update({n: out["combine_details"][ckey(c)]["TotalAmt"] for n, c in combos.items()})
    return got


# books, volume, lots afterwards ("ox0": the lots released from ox), lots neither leg absorbed
DCE_CASES = [
    # Plain details only: no combination is touched.
    (dict(px=3, py=3), 1, dict(px=2, py=2), (0, 0)),
    # Plain details first, then the own combination; the sides end uneven (x gave 2, y 3), so the
    # larger x side releases 1 lot.
    (dict(px=1, own=5), 3, dict(px=0, ox=2, oy=2, ox0=1, **{"101x": 2, "101y": 2}), (0, 0)),
    # The own combination covers leg one: the other combination is left alone.
    (dict(own=5, other=5), 2,
     dict(ox=3, oy=3, ax=5, az=5, **{"101x": 3, "101y": 3, "201x": 5, "201z": 5}), (0, 0)),
    # Leg one goes on into the other combination, whose z side then releases its surplus; leg
    # two finds only the own combination's 2 lots.
    (dict(own=2, other=5), 3,
     dict(ox=0, oy=0, ax=4, az=4, az0=1, **{"101x": 0, "101y": 0, "201x": 4, "201z": 4}),
     (0, 1)),
    # More than either leg holds: each leg reports its own shortfall.
    (dict(px=1, py=3), 4, dict(px=0, py=0), (3, 1)),
]


@pytest.mark.parametrize("exchange", ["DCE", "GFEX"])
@pytest.mark.parametrize("held,volume,after,unmatched", DCE_CASES)
def test_dce_close_takes_plain_then_own_then_other_combinations(exchange, held, volume, after,
                                                                 unmatched):
    details, combos = books(exchange, **held)
    out = close(exchange, details, combos, volume)
    assert lots_after(out, details, combos) == after
    assert out["unmatched"] == unmatched
    assert out["skipped"] == []


# Leg one, its rebalancing, then leg two from candidates gathered afresh.
CZCE_CASES = [
    # Leg one takes 2 from the combination, whose y side releases 2 lots; leg two closes just
    # those.
    (dict(own=5), 2, dict(ox=3, oy=3, oy0=0, **{"101x": 3, "101y": 3}), (0, 0)),
    # A single x lot first; the released y lot goes first on leg two, then 1 from the
    # combination, whose x side is then 1 lot over.
    (dict(px=1, own=5), 2, dict(px=0, ox=3, oy=3, ox0=1, oy0=0, **{"101x": 3, "101y": 3}),
     (0, 0)),
    # An older single y detail goes before the lots released today.
    (dict(py=2, own=5, own_day=TODAY), 2,
     dict(py=0, ox=3, oy=3, oy0=2, **{"101x": 3, "101y": 3}), (0, 0)),
    # Leg one's singles suffice: nothing is released before leg two.
    (dict(px=3, py=3, own=5), 2, dict(px=1, py=1, ox=5, oy=5, **{"101x": 5, "101y": 5}), (0, 0)),
    # More than everything: the combination empties on both sides, leg two is short.
    (dict(own=2), 3, dict(ox=0, oy=0, oy0=0, **{"101x": 0, "101y": 0}), (1, 1)),
]


@pytest.mark.parametrize("held,volume,after,unmatched", CZCE_CASES)
def test_czce_close_takes_leg_one_then_leg_two(held, volume, after, unmatched):
    details, combos = books("CZCE", **held)
    out = close("CZCE", details, combos, volume)
    assert lots_after(out, details, combos) == after
    assert out["unmatched"] == unmatched
    assert out["skipped"] == []


@pytest.mark.parametrize("exchange,flag,after", [
    ("SHFE", "3", dict(px=2, py=2, tx=0, ty=0)),  # today's lots only, 1 short on each leg
    ("SHFE", "4", dict(px=0, py=0, tx=2, ty=2)),  # earlier lots only
    ("CFFEX", "3", dict(px=0, py=0, tx=1, ty=1)),
])
def test_shfe_and_cffex_close_both_legs_in_one_pass(exchange, flag, after):
    details = {"px": plain("x", 2, "1", exchange=exchange),
               "py": plain("y", 2, "2", exchange=exchange),
               "tx": plain("x", 2, "3", TODAY, exchange=exchange),
               "ty": plain("y", 2, "4", TODAY, exchange=exchange)}
    out = close(exchange, details, {}, 3, flag)
    assert lots_after(out, details, {}) == after
    ty = out["details"][key(details["ty"])]
    if after["ty"] < 2:
        # Leg two closes at its own price with its own contract size, and gives up its margin.
        assert ty["SettlementPrice"] == P2
        assert ty["CloseProfitByTrade"] == pytest.approx((50.0 - P2) * 5 * (2 - after["ty"]))
        assert ty["Margin"] == pytest.approx(30.0 * after["ty"])


def test_dce_partial_close_of_a_combination_keeps_its_share():
    details, combos = books("DCE", own=3)
    for d in details.values():
        d.update(PositionProfitByDate=30.0, PositionProfitByTrade=60.0, TimeFirstVolume=3)
    out = close("DCE", details, combos, 1)
    d, c = out["details"], out["combine_details"]
    for leg, price, multiple, sign in (("x", P1, 10, 1), ("y", P2, 5, -1)):
        g = d[key(details["o" + leg])]
        # The leg keeps the margin of the 2 lots it holds; the profits went with the oldest lot.
        assert (g["Volume"], g["TimeFirstVolume"]) == (2, 2)
        assert (g["Margin"], g["ExchMargin"]) == pytest.approx((60.0, 30.0))
        assert g["SettlementPrice"] == price
        assert g["PositionProfitByDate"] == pytest.approx(20.0)
        assert g["PositionProfitByTrade"] == pytest.approx(40.0)
        assert g["CloseProfitByTrade"] == pytest.approx(sign * (price - g["OpenPrice"]) * multiple)
        cc = c[ckey(combos["101" + leg])]
        assert (cc["TotalAmt"], cc["Margin"], cc["ExchMargin"]) == (2, 120.0, 60.0)
    assert out["legs_symbols"] == []


def test_option_leg_books_no_profit():
    details, combos = books("DCE", px=1, py=1, own=3)
    details["px"]["TimeFirstVolume"] = 1
    details["ox"]["PositionProfitByDate"] = 8.0
    out = close("DCE", details, combos, 2, x_options="1")
    d = out["details"]
    px, ox = d[key(details["px"])], d[key(details["ox"])]
    assert (px["Volume"], px["TimeFirstVolume"], px["Margin"]) == (0, 0, 0.0)
    assert (ox["Volume"], ox["PositionProfitByDate"], ox["CloseProfitByDate"]) == (2, 8.0, 0.0)
    assert px["CloseProfitByDate"] == 0.0 and px["SettlementPrice"] == P1

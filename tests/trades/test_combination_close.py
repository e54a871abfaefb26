"""Closes that reach exchange combinations (DCE, GFEX, CZCE): what the single details cannot
cover comes from combination details and their leg details, and the combinations' other legs
release the same lots into plain details."""

import pytest

from trade_booking_helpers import (EARLIER, TODAY, booking, book, combine, combine_book, detail,
                                   instrument, key, trade)

MARGINS = {"y": dict(LongMarginRatioByMoney=0.1, LongMarginRatioByVolume=2.0,
                     ShortMarginRatioByMoney=0.2, ShortMarginRatioByVolume=3.0)}


def instruments(exchange, y_multiple=5, y_options=""):
    return {"x": instrument("x", exchange, 10, LongMarginRatio=0.05),
            "y": instrument("y", exchange, y_multiple, OptionsType=y_options,
                            LongMarginRatio=0.07)}


def combination(exchange, lots=5, ComTradeID="101", TradeID="11", OpenDate=EARLIER):
    """Legs x (traded) and y, long, lots each; the combination's margins on both legs' details."""
    first = lots if exchange in ("DCE", "GFEX") else 0
    legs = [detail(TradeID, OpenDate, lots, 100.0, InstrumentID=i, ExchangeID=exchange,
                   TradeType="4", PositionProfitByDate=50.0, PositionProfitByTrade=25.0,
                   MarginRateByMoney=0.3, MarginRateByVolume=1.0, TimeFirstVolume=first)
            for i in ("x", "y")]
    combos = [combine(ComTradeID, n, leg, lots, Margin=1000.0, ExchMargin=500.0)
              for n, leg in enumerate(legs)]
    return legs, combos


@pytest.mark.parametrize("exchange", ["DCE", "GFEX", "CZCE"])
def test_single_leg_close_breaks_up_the_combination(exchange):
    (lx, ly), (cx, cy) = combination(exchange)
    ly = dict(ly, Margin=30.0, ExchMargin=20.0)
    out = booking.close_fill(instruments(exchange), book(lx, ly), combine_book(cx, cy),
                             trade("1", "1", 3, 110.0, ExchangeID=exchange), TODAY, MARGINS)
    d, c = out["details"], out["combine_details"]
    ckey = {n: k for n, k in zip("xy", c)}
    for leg in "xy":
        assert c[ckey[leg]]["TotalAmt"] == 2
        assert c[ckey[leg]]["Margin"] == pytest.approx(400.0)
        assert c[ckey[leg]]["ExchMargin"] == pytest.approx(200.0)
    gx, gy = d[key(lx)], d[key(ly)]
    assert gx["Volume"] == 2 and gy["Volume"] == 2
    # The traded leg books its close profit against the last settlement of an earlier opening.
    assert gx["CloseProfitByDate"] == 3 * (110.0 - 100.0) * 10
    assert gx["PositionProfitByDate"] == pytest.approx(20.0)
    # The other leg gives up three fifths of its profits into a plain detail of 3 lots, priced
    # with its own multiplier (5) and its own futures rates.
    released = d[key(dict(ly, TradeType="0"))]
    assert (released["Volume"], released["TradeType"], released["TimeFirstVolume"]) == (3, "0", 0)
    assert released["Margin"] == pytest.approx((100.0 * 5 * 0.1 + 2.0) * 3)
    assert released["ExchMargin"] == pytest.approx(100.0 * 5 * 0.07 * 3)
    share = 0.6 if exchange == "CZCE" else 0.0
    assert released["PositionProfitByDate"] == pytest.approx(50.0 * share)
    assert released["PositionProfitByTrade"] == pytest.approx(25.0 * share)
    # On DCE and GFEX the leg still counts the released lots by TimeFirstVolume, and values them.
    assert gy["PositionProfitByDate"] == pytest.approx(20.0 if share else 50.0)
    assert gy["TimeFirstVolume"] == (0 if share else 5)
    # The other leg's combined detail keeps the margin of the lots it still holds.
    assert (gy["Margin"], gy["ExchMargin"]) == pytest.approx((12.0, 8.0))
    assert out["ComTradeIDs"] == [("101", 1)]
    assert (out["release_volume"], out["unreleased"], out["unmatched"]) == (3, 0, 0)
    assert out["legs_symbols"] == ["SP x&y", "y"]
    assert out["margin_lookups"] == ["y"]


def test_dce_close_uses_single_details_before_combinations():
    """The worked DCE case: B a combination leg (3 lots, older), A a single detail (2 lots)."""
    b = detail("1", EARLIER, 3, 100.0, ExchangeID="DCE", TradeType="4", TimeFirstVolume=3,
               LastSettlementPrice=102.0, PositionProfitByDate=30.0)
    a = detail("2", TODAY, 2, 104.0, ExchangeID="DCE", TimeFirstVolume=2, Margin=80.0,
               ExchMargin=40.0, PositionProfitByDate=8.0)
    c = combine("101", 0, b, 3, Margin=300.0, ExchMargin=150.0)
    other = detail("1", EARLIER, 3, 50.0, InstrumentID="y", ExchangeID="DCE", TradeType="4")
    c2 = combine("101", 1, other, 3, Margin=300.0, ExchMargin=150.0)
    out = booking.close_fill(instruments("DCE"), book(b, a, other), combine_book(c, c2),
                             trade("1", "1", 4, 110.0, ExchangeID="DCE"), TODAY, MARGINS)
    d = out["details"]
    gb, ga = d[key(b)], d[key(a)]
    assert (gb["TimeFirstVolume"], ga["TimeFirstVolume"]) == (0, 1)
    assert (ga["Volume"], ga["Margin"], ga["ExchMargin"]) == (0, 0.0, 0.0)
    assert ga["PositionProfitByDate"] == pytest.approx(4.0)
    assert gb["Volume"] == 1
    # The 3 lots the first pass took, against 102; the 2 taken from the combination are lots
    # whose profit that pass has booked already (on B and A), and are not booked again.
    assert gb["CloseProfitByDate"] == pytest.approx(3 * 8.0 * 10)
    assert ga["CloseProfitByDate"] == pytest.approx(1 * 6.0 * 10)
    gc = out["combine_details"]["101" + EARLIER + "01"]
    assert gc["TotalAmt"] == 1 and gc["Margin"] == pytest.approx(100.0)
    assert out["ComTradeIDs"] == [("101", 1)] and out["release_volume"] == 2
    assert d[key(other)]["Volume"] == 1 and d[key(dict(other, TradeType="0"))]["Volume"] == 2


def test_release_goes_by_combination_then_open_day_then_trade_number():
    # Pass 3 touches combination 201 (3 lots) first, then 301; 4 lots to release.
    xs, xc = combination("DCE", lots=3, ComTradeID="201", TradeID="1")
    zs, zc = combination("DCE", lots=3, ComTradeID="301", TradeID="2", OpenDate=TODAY)
    # 301's other side is held in three details: blank-padded TradeIDs 12 and 9 today, 30 earlier.
    others = [detail(t, day, 1, 100.0, InstrumentID="y", ExchangeID="DCE", TradeType="4")
                  for t, day in (("  12", TODAY), ("   9", TODAY), ("30", EARLIER))]
    zc_others = [combine("301", 1, o, 1, Margin=10.0) for o in others]
    out = booking.close_fill(instruments("DCE"), book(*xs, zs[0], *others),
                             combine_book(*xc, zc[0], *zc_others),
                             trade("1", "1", 4, 110.0, ExchangeID="DCE"), TODAY, MARGINS)
    assert out["ComTradeIDs"] == [("201", 1), ("301", 1)]
    d = out["details"]
    assert d[key(xs[1])]["Volume"] == 0 and d[key(dict(xs[1], TradeType="0"))]["Volume"] == 3
    held = [d[key(o)]["Volume"] for o in others]
    assert held == [1, 1, 0]  # the earlier one goes first
    assert out["unreleased"] == 0


def test_second_release_adds_to_the_released_detail():
    (lx, ly), (cx, cy) = combination("DCE")
    books, combos = book(lx, ly), combine_book(cx, cy)
    for n in range(2):
        out = booking.close_fill(instruments("DCE"), books, combos,
                                 trade("1", "1", 1, 110.0, ExchangeID="DCE", TradeID=str(n)),
                                 TODAY, MARGINS)
        books, combos = out["details"], out["combine_details"]
    released = books[key(dict(ly, TradeType="0"))]
    assert released["Volume"] == 2
    assert released["Margin"] == pytest.approx((100.0 * 5 * 0.1 + 2.0) * 2)
    assert released["PositionProfitByDate"] == 0.0


def test_option_leg_keeps_its_own_rates():
    (lx, ly), (cx, cy) = combination("DCE")
    out = booking.close_fill(instruments("DCE", y_options="1"), book(lx, ly),
                             combine_book(cx, cy),
                             trade("1", "1", 2, 110.0, ExchangeID="DCE"), TODAY, MARGINS)
    released = out["details"][key(dict(ly, TradeType="0"))]
    assert released["Margin"] == pytest.approx((100.0 * 5 * 0.3 + 1.0) * 2)
    assert released["ExchMargin"] == pytest.approx(100.0 * 5 * 0.3 * 2)
    assert out["margin_lookups"] == []


def test_leg_detail_of_no_lots_is_skipped_and_reported():
    (lx, ly), (cx, cy) = combination("CZCE")
    lx["Volume"] = 0
    out = booking.close_fill(instruments("CZCE"), book(lx, ly), combine_book(cx, cy),
                             trade("1", "1", 2, 110.0, ExchangeID="CZCE"), TODAY, MARGINS)
    assert [(c["TotalAmt"], c["Margin"]) for c in out["combine_details"].values()] == [
        (5, 1000.0), (5, 1000.0)]
    assert out["details"][key(ly)]["Volume"] == 5
    assert out["unmatched"] == 2 and out["release_volume"] == 0
    assert len(out["skipped"]) == 1 and "持仓0手,未平仓" in out["skipped"][0]


def test_lots_no_combination_took_break_nothing_up():
    # A close of 4 lots: 2 from the combination's traded side, 2 nowhere; only 2 are released.
    (lx, ly), (cx, cy) = combination("DCE", lots=2)
    out = booking.close_fill(instruments("DCE"), book(lx, ly), combine_book(cx, cy),
                             trade("1", "1", 4, 110.0, ExchangeID="DCE"), TODAY, MARGINS)
    assert (out["unmatched"], out["release_volume"]) == (2, 2)
    assert out["details"][key(dict(ly, TradeType="0"))]["Volume"] == 2


def test_each_combination_releases_only_what_its_traded_side_lost():
    # The close takes x's lots in the order 101 (1 lot), 201 (3 lots), 101 again (2 lots), 4 in
    # all: 101 loses 1 and 201 all 3. Each other side gives up its surplus over what its traded
    # side keeps, so 101 stays combined 2 against 2 and 201 is broken up entirely.
    xa, xy, xb = (detail(t, EARLIER, n, 100.0, ExchangeID="CZCE", TradeType="4")
                  for t, n in (("1", 1), ("2", 3), ("3", 2)))
    ya, yy = (detail(t, EARLIER, 3, 100.0, InstrumentID="y", ExchangeID="CZCE", TradeType="4")
              for t in ("11", "12"))
    combos = [combine("101", 0, xa, 1), combine("201", 0, xy, 3), combine("101", 0, xb, 2),
              combine("101", 1, ya, 3), combine("201", 1, yy, 3)]
    out = booking.close_fill(instruments("CZCE"), book(xa, xy, xb, ya, yy), combine_book(*combos),
                             trade("1", "1", 4, 110.0, ExchangeID="CZCE"), TODAY, MARGINS)
    held = {(c["ComTradeID"], c["LegID"]): 0 for c in combos}
    for c in out["combine_details"].values():
        held[c["ComTradeID"], c["LegID"]] += c["TotalAmt"]
    assert held == {("101", 0): 2, ("101", 1): 2, ("201", 0): 0, ("201", 1): 0}
    d = out["details"]
    assert (d[key(ya)]["Volume"], d[key(dict(ya, TradeType="0"))]["Volume"]) == (2, 1)
    assert (d[key(yy)]["Volume"], d[key(dict(yy, TradeType="0"))]["Volume"]) == (0, 3)
    assert (out["release_volume"], out["released"], out["unreleased"]) == (4, 4, 0)


@pytest.mark.parametrize("exchange, kept", [("DCE", 50.0), ("GFEX", 50.0), ("CZCE", 20.0)])
def test_released_lots_never_drop_booked_close_profit(exchange, kept):
    (lx, ly), (cx, cy) = combination(exchange)
    ly["CloseProfitByDate"], ly["CloseProfitByTrade"] = 50.0, 30.0
    out = booking.close_fill(instruments(exchange), book(lx, ly), combine_book(cx, cy),
                             trade("1", "1", 3, 110.0, ExchangeID=exchange), TODAY, MARGINS)
    leg, released = out["details"][key(ly)], out["details"][key(dict(ly, TradeType="0"))]
    # Off CZCE the leg keeps what it booked and the plain detail starts at 0; on CZCE three
    # fifths go with the lots. Either way nothing booked is lost.
    assert leg["CloseProfitByDate"] == pytest.approx(kept)
    assert leg["CloseProfitByDate"] + released["CloseProfitByDate"] == pytest.approx(50.0)
    assert leg["CloseProfitByTrade"] + released["CloseProfitByTrade"] == pytest.approx(30.0)

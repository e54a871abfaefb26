"""Close matching of single-leg closing fills: which details a close takes, in which order, and
what it books on them. Two details of one side: E, opened on an earlier day (2 lots), and T,
opened today (4 lots); a close of 3 lots at 120, multiplier 10."""

import pytest

from trade_booking_helpers import (EARLIER, TODAY, booking, book, detail, instrument, key,
                                   trade)

P, M, LOTS = 120.0, 10, 3


def side(direction, exchange):
    dce = exchange in ("DCE", "GFEX")
    e = detail("  7", EARLIER, 2, 100.0, Direction=direction, ExchangeID=exchange,
               LastSettlementPrice=104.0, Margin=200.0, ExchMargin=160.0,
               PositionProfitByDate=20.0, PositionProfitByTrade=40.0,
               TimeFirstVolume=2 if dce else 0)
    t = detail("  3", TODAY, 4, 110.0, Direction=direction, ExchangeID=exchange, Margin=440.0,
               ExchMargin=352.0, PositionProfitByDate=8.0, PositionProfitByTrade=8.0,
               TimeFirstVolume=4 if dce else 0)
    return {"E": e, "T": t}


def close(exchange, flag, direction, details):
    closing = "1" if direction == "0" else "0"
    return booking.close_fill({"x": instrument(ExchangeID=exchange)}, book(*details.values()),
                              {}, trade(closing, flag, LOTS, P, ExchangeID=exchange), TODAY)


def closed_figures(d, q, margins=True, profits=True, field="Volume"):
    """d after q of its lots in field are closed at P: margins and position profits kept in
    proportion, close profit by date against today's open or the last settlement."""
    v, left = d[field], d[field] - q
    out = dict(d, SettlementPrice=P)
    out[field] = left
    if margins:
        out["Margin"] = d["Margin"] / v * left
        out["ExchMargin"] = d["ExchMargin"] / v * left
    if profits:
        sign = 1 if d["Direction"] == "0" else -1
        base = d["OpenPrice"] if d["OpenDate"] == TODAY else d["LastSettlementPrice"]
        out["PositionProfitByDate"] = d["PositionProfitByDate"] / v * left
        out["PositionProfitByTrade"] = d["PositionProfitByTrade"] / v * left
        out["CloseProfitByDate"] = sign * q * (P - base) * M
        out["CloseProfitByTrade"] = sign * q * (P - d["OpenPrice"]) * M
    return out


# exchange, OffsetFlag, lots taken in order, lots no detail absorbed
CASES = [
    ("SHFE", "3", [("T", 3)], 0),
    ("SHFE", "1", [("E", 2)], 1),
    ("SHFE", "4", [("E", 2)], 1),
    ("SHFE", "5", [("E", 2), ("T", 1)], 0),
    ("SHFE", "6", [("E", 2), ("T", 1)], 0),
    ("SHFE", "2", [("E", 2), ("T", 1)], 0),
    ("INE", "3", [("T", 3)], 0),
    ("INE", "4", [("E", 2)], 1),
    ("INE", "2", [("E", 2), ("T", 1)], 0),
    ("CFFEX", "3", [("E", 2), ("T", 1)], 0),
    ("CFFEX", "1", [("E", 2), ("T", 1)], 0),
    ("CZCE", "3", [("E", 2), ("T", 1)], 0),
    ("CZCE", "4", [("E", 2), ("T", 1)], 0),
    ("SSE", "1", [], 3),
]


@pytest.mark.parametrize("direction", ["0", "1"], ids=["long", "short"])
@pytest.mark.parametrize("exchange,flag,taken,unmatched", CASES)
def test_close_takes_details_in_exchange_order(exchange, flag, taken, unmatched, direction):
    details = side(direction, exchange)
    out = close(exchange, flag, direction, details)
    expected = {key(d): d for d in details.values()}
    for name, q in taken:
        d = details[name]
        expected[key(d)] = closed_figures(d, q)
    got = {k: {f: v[f] for f in expected[k]} for k, v in out["details"].items()}
    assert got == expected_approx(expected)
    assert out["unmatched"] == unmatched
    assert out["ComTradeIDs"] == [] and out["skipped"] == []


def expected_approx(expected):
    """expected, with each float compared within rounding of the other order of products."""
    return {k: {f: pytest.approx(v) if isinstance(v, float) else v for f, v in d.items()}
            for k, d in expected.items()}


@pytest.mark.parametrize("direction", ["0", "1"], ids=["long", "short"])
@pytest.mark.parametrize("exchange", ["DCE", "GFEX"])
@pytest.mark.parametrize("flag", ["1", "3"])  # no close-today rule on these exchanges
def test_dce_books_profits_on_first_opened_lots_and_margins_on_volume(exchange, direction, flag):
    details = side(direction, exchange)
    out = close(exchange, flag, direction, details)
    e, t = details["E"], details["T"]
    # Profits follow TimeFirstVolume, the margins Volume: the two passes each take E first.
    e1 = closed_figures(e, 2, margins=False, field="TimeFirstVolume")
    t1 = closed_figures(t, 1, margins=False, field="TimeFirstVolume")
    e2 = closed_figures(dict(e1, Volume=2), 2, profits=False)
    t2 = closed_figures(dict(t1, Volume=4), 1, profits=False)
    got = out["details"]
    assert {f: got[key(e)][f] for f in e2} == expected_approx({"k": e2})["k"]
    assert {f: got[key(t)][f] for f in t2} == expected_approx({"k": t2})["k"]
    assert got[key(e)]["TimeFirstVolume"] == 0 and got[key(e)]["Volume"] == 0
    assert got[key(t)]["TimeFirstVolume"] == 3 and got[key(t)]["Volume"] == 3
    assert out["unmatched"] == 0


def test_close_of_five_against_two_and_four_keeps_a_quarter():
    a = detail("1", EARLIER, 2, 100.0, Margin=200.0, ExchMargin=100.0,
               PositionProfitByDate=10.0, PositionProfitByTrade=12.0)
    b = detail("2", EARLIER, 4, 100.0, Margin=400.0, ExchMargin=200.0,
               PositionProfitByDate=40.0, PositionProfitByTrade=80.0)
    out = booking.close_fill({"x": instrument(ExchangeID="CFFEX")}, book(a, b), {},
                             trade("1", "1", 5, 101.0, ExchangeID="CFFEX"), TODAY)
    ga, gb = out["details"][key(a)], out["details"][key(b)]
    assert (ga["Volume"], ga["Margin"], ga["PositionProfitByDate"]) == (0, 0.0, 0.0)
    assert (gb["Volume"], gb["Margin"], gb["ExchMargin"]) == (1, 100.0, 50.0)
    assert (gb["PositionProfitByDate"], gb["PositionProfitByTrade"]) == (10.0, 20.0)
    assert ga["CloseProfitByTrade"] == 20.0 and gb["CloseProfitByTrade"] == 30.0
    assert out["unmatched"] == 0


def test_close_beyond_every_detail_reports_the_rest():
    a = detail("1", TODAY, 2, 100.0, Margin=200.0)
    out = booking.close_fill({"x": instrument(ExchangeID="SHFE")}, book(a), {},
                             trade("1", "3", 7, 90.0), TODAY)
    assert out["details"][key(a)]["Volume"] == 0
    assert out["details"][key(a)]["CloseProfitByDate"] == 2 * (90.0 - 100.0) * 10
    assert out["unmatched"] == 5


def test_option_close_releases_margin_but_books_no_profit():
    a = detail("1", TODAY, 2, 5.0, Margin=80.0, PositionProfitByDate=3.0)
    out = booking.close_fill({"x": instrument(ExchangeID="SHFE", OptionsType="1")}, book(a), {},
                             trade("1", "3", 1, 9.0), TODAY)
    g = out["details"][key(a)]
    assert (g["Volume"], g["Margin"], g["SettlementPrice"]) == (1, 40.0, 9.0)
    assert (g["PositionProfitByDate"], g["CloseProfitByDate"], g["CloseProfitByTrade"]) == (
        3.0, 0.0, 0.0)


def test_each_trade_closes_at_its_own_price():
    a = detail("1", TODAY, 4, 100.0)
    books = book(a)
    first = booking.close_fill({"x": instrument()}, books, {}, trade("1", "3", 1, 110.0), TODAY)
    second = booking.close_fill({"x": instrument()}, first["details"], {},
                                trade("1", "3", 1, 90.0, TradeID="901"), TODAY)
    g = second["details"][key(a)]
    assert g["CloseProfitByTrade"] == 1 * 10.0 * 10 + 1 * -10.0 * 10
    assert g["SettlementPrice"] == 90.0 and g["Volume"] == 2

"""The paper exchange's own books after a close, against figures worked by hand.

The account holds 4 lots of x2601 long and 4 of x2605 short from an earlier day (previous
settlements 2885 and 2955), plain, in a combination of the two, or half and half; it opens 1 lot of
x2601 today at 2891, then closes, with an order on x2601 (at 2889) or on the spread (x2601 at 2889,
x2605 at 2958), and the market marks x2601 at 2895 and x2605 at 2960. Commission by lot: 1 to open,
3 to close an earlier lot, 0.5 to close today's.

Lots earn, each: x2601 closed 40 when opened earlier, -20 when opened today; held 100 earlier, 40
today. x2605 (short) closed -30, held -50. On DCE and GFEX the close profit stands on the oldest
lots and so do the lots held (TimeFirstVolume), whichever lots the close took; elsewhere both go
with the lots the close took. Either way close profit plus position profit is the whole result."""

import pytest

from paper_helpers import USER, as_dict, order, tick

EARLIER = "20261211"
SETTLED = {"x2601": 2885.0, "x2605": 2955.0}
OPENED = {"x2601": 2880.0, "x2605": 2950.0}
TODAY_OPEN, CLOSE, SPREAD_CLOSE_TWO, MARK = 2891.0, 2889.0, 2958.0, {"x2601": 2895.0,
                                                                       "x2605": 2960.0}
WORD = {"DCE": "SP", "GFEX": "SP", "CZCE": "SPD", "SHFE": "SP"}


def spread_of(exchange_id):
    return f"{WORD[exchange_id]} x2601&x2605"


def instrument(InstrumentID, ExchangeID, ProductClass="1"):
    return dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, ProductID="x",
                ProductClass=ProductClass, VolumeMultiple=10, PriceTick=1.0,
                LongMarginRatio=0.1, ShortMarginRatio=0.1)


def earlier(InstrumentID, ExchangeID, TradeID, Volume, TradeType):
    return dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID,
                Direction="0" if InstrumentID == "x2601" else "1", OpenDate=EARLIER,
                TradeID=TradeID, Volume=Volume, OpenPrice=OPENED[InstrumentID],
                LastSettlementPrice=SETTLED[InstrumentID], TradeType=TradeType, HedgeFlag="1")


def combination(detail, ComTradeID, LegID, exchange_id):
    return dict(ComTradeID=ComTradeID, CombInstrumentID=spread_of(exchange_id), LegID=LegID,
                TotalAmt=detail["Volume"], **{k: detail[k] for k in (
                    "InstrumentID", "ExchangeID", "Direction", "OpenDate", "TradeID")})


def hold(ex, exchange_id, held):
    """Loads the earlier lots: "plain", "combined" or "both" (2 plain, 2 combined a leg)."""
    plain = {"plain": 4, "combined": 0, "both": 2}[held]
    details = []
    if plain:
        details += [earlier("x2601", exchange_id, "11", plain, "0"),
                    earlier("x2605", exchange_id, "12", plain, "0")]
    legs = [earlier("x2601", exchange_id, "13", 4 - plain, "4"),
            earlier("x2605", exchange_id, "14", 4 - plain, "4")]
    if plain < 4:
        details += legs
    ex.load_position_details(USER, details)
    if plain < 4:
        ex.load_combine_details(USER, [combination(d, "1", n, exchange_id)
                                       for n, d in enumerate(legs)])


def quote(InstrumentID, last, bid, ask):
    return tick(InstrumentID, last=last, bid=bid, ask=ask, pre_settlement=SETTLED[InstrumentID])


@pytest.fixture(params=["DCE", "GFEX", "CZCE", "SHFE"])
def venue(request, exchange):
    exchange_id = request.param
    exchange.load_instruments([instrument("x2601", exchange_id), instrument("x2605", exchange_id),
                               instrument(spread_of(exchange_id), exchange_id, "3")])
    exchange.load_commission_rates([dict(InstrumentID="x", OpenRatioByVolume=1.0,
                                         CloseRatioByVolume=3.0, CloseTodayRatioByVolume=0.5)])
    exchange.publish(quote("x2601", 2890.0, CLOSE, TODAY_OPEN))
    exchange.publish(quote("x2605", 2957.0, 2956.0, SPREAD_CLOSE_TWO))
    return exchange, exchange_id


def by_instrument(records):
    """{instrument: (Position, TodayPosition, PositionProfit, CloseProfit)} summed over the
    position records (SHFE keeps today's and earlier lots apart)."""
    out = {}
    for p in map(as_dict, records):
        was = out.get(p["InstrumentID"], (0, 0, 0.0, 0.0))
        out[p["InstrumentID"]] = (was[0] + p["Position"], was[1] + p["TodayPosition"],
                                  was[2] + p["PositionProfit"], was[3] + p["CloseProfit"])
    return out


# exchange, lots held, order ("x2601" or "spread"), lots closed:
#   close profit, x2601 (lots held, of them today's, position profit), x2605 (lots held, position
#   profit), commission, lots of x2601 left in combinations.
CASES = [
    # Plain lots: the close takes the earlier ones, oldest first, the today lot stays.
    *[(e, "plain", "x2601", 2, 80.0, (3, 1, 240.0), (4, -200.0), 7.0, 0)
      for e in ("DCE", "GFEX", "CZCE", "SHFE")],
    # Combined lots beside today's plain one: the close takes today's lot and a combined one, and
    # x2605's lot leaves the combination. DCE and GFEX book the profit on two earlier lots and
    # count today's lot as held.
    *[(e, "combined", "x2601", 2, 80.0, (3, 1, 240.0), (4, -200.0), 4.5, 3)
      for e in ("DCE", "GFEX")],
    ("CZCE", "combined", "x2601", 2, 20.0, (3, 0, 300.0), (4, -200.0), 4.5, 3),
    # Both: two plain earlier lots, today's, then a combined one.
    *[(e, "both", "x2601", 4, 160.0, (1, 1, 40.0), (4, -200.0), 10.5, 1) for e in ("DCE", "GFEX")],
    ("CZCE", "both", "x2601", 4, 100.0, (1, 0, 100.0), (4, -200.0), 10.5, 1),
    # A spread order closes both legs, each leg's plain lots first: here the earlier ones.
    *[(e, "plain", "spread", 2, 80.0 - 60.0, (3, 1, 240.0), (2, -100.0), 13.0, 0)
      for e in ("DCE", "GFEX", "CZCE", "SHFE")],
    # Then its combined lots, and the combination gives up the other side's surplus. DCE and
    # GFEX: x2601's today lot and a combined one, x2605's two combined ones; one x2601 lot leaves
    # the combination.
    *[(e, "combined", "spread", 2, 80.0 - 60.0, (3, 1, 240.0), (2, -100.0), 10.5, 2)
      for e in ("DCE", "GFEX")],
    # CZCE closes leg one first (today's lot, -20, and a combined one, 40), which lets an x2605
    # lot out; leg two takes that plain lot, then a combined one (-30 each), which lets an x2601
    # lot out.
    ("CZCE", "combined", "spread", 2, 20.0 - 60.0, (3, 0, 300.0), (2, -100.0), 10.5, 2),
    *[(e, "both", "spread", 4, 160.0 - 120.0, (1, 1, 40.0), (0, 0.0), 22.5, 0)
      for e in ("DCE", "GFEX")],
    # x2601: two plain earlier lots (80), today's (-20), a combined one (40); x2605 four.
    ("CZCE", "both", "spread", 4, 100.0 - 120.0, (1, 0, 100.0), (0, 0.0), 22.5, 0),
]


@pytest.mark.parametrize(
    "venue, held, by, closed, close_profit, long_held, short_held, commission, combined",
    [pytest.param(c[0], *c[1:], id="-".join(map(str, c[:4]))) for c in CASES],
    indirect=["venue"])
def test_close_profit_and_positions_add_up_to_the_whole_result(
        venue, trader, held, by, closed, close_profit, long_held, short_held, commission,
        combined):
    ex, exchange_id = venue
    api, _ = trader
    hold(ex, exchange_id, held)
    api.ReqOrderInsert(order(1, "0", "0", 1, TODAY_OPEN, "x2601", exchange_id), 1)
    if by == "x2601":
        api.ReqOrderInsert(order(2, "1", "1", closed, CLOSE, "x2601", exchange_id), 2)
    else:
        # Sold at leg one's bid less leg two's ask.
        api.ReqOrderInsert(order(2, "1", "1", closed, CLOSE - SPREAD_CLOSE_TWO,
                                 spread_of(exchange_id), exchange_id), 2)
    assert sum(t.Volume for t in ex.trades(USER)) == 1 + closed * (2 if by == "spread" else 1)
    for iid, last in MARK.items():
        ex.publish(quote(iid, last, last - 1, last + 1))

    positions = by_instrument(ex.positions(USER))
    long_lots, long_today, long_profit = long_held
    short_lots, short_profit = short_held
    short_closed = closed if by == "spread" else 0
    assert positions["x2601"][:3] == (long_lots, long_today, pytest.approx(long_profit))
    assert positions["x2605"][:3] == (short_lots, 0, pytest.approx(short_profit))
    assert positions["x2601"][3] + positions["x2605"][3] == pytest.approx(close_profit)
    # Each instrument's close profit and position profit make its whole result since the
    # previous settlement (today's lot: since it opened).
    whole_long = 10 * (closed * CLOSE + (5 - closed) * MARK["x2601"]
                       - 4 * SETTLED["x2601"] - TODAY_OPEN)
    whole_short = -10 * (short_closed * SPREAD_CLOSE_TWO + (4 - short_closed) * MARK["x2605"]
                         - 4 * SETTLED["x2605"])
    assert positions["x2601"][2] + positions["x2601"][3] == pytest.approx(whole_long)
    assert positions["x2605"][2] + positions["x2605"][3] == pytest.approx(whole_short)

    funds = as_dict(ex.funds(USER))
    assert funds["CloseProfit"] == pytest.approx(close_profit)
    assert funds["PositionProfit"] == pytest.approx(long_profit + short_profit)
    assert funds["Commission"] == pytest.approx(commission)
    assert funds["Balance"] == pytest.approx(
        1_000_000.0 + close_profit + long_profit + short_profit - commission)

    details = [as_dict(d) for d in ex.position_details(USER)]
    assert sum(d["Volume"] for d in details
               if d["InstrumentID"] == "x2601" and d["TradeType"] == "4") == combined
    # Every lot held, a lot let out of a combination too, keeps its trade's prices.
    for d in details:
        if d["Volume"]:
            today = d["OpenDate"] != EARLIER
            iid = d["InstrumentID"]
            assert (d["OpenPrice"], d["LastSettlementPrice"]) == (
                TODAY_OPEN if today else OPENED[iid], SETTLED[iid]), d

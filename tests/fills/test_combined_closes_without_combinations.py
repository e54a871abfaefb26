"""A close of combined lots while the combination book is given up. Both start-up
combination-detail queries go unanswered, so the step is given up with its line; a close then
reaches lots the details hold as legs of a combination the session does not know. The session
cannot close them through it, says so, and asks the combination details and the details again
itself: once that load is in, every figure is the exchange's, and a close of every lot
get_position shows is taken by the exchange.

Held on each exchange: 2 lots of leg one bought on an earlier day, combined with 2 lots of leg
two sold, in one calendar spread; then 1 lot of leg one, or of the spread, is sold."""

import math

import pytest

from velmora import paper

from fill_helpers import (exchange_details, exchange_sides, hold_combined, session_details,
                          session_sides)
from live_session import BROKER, PASSWORD, SHORT, USER, log_text, shortened, wait_for
from test_combined_lot_closes import start  # noqa: F401
from test_startup_load_failures import COMBINED

DAY, EARLIER = "20261212", "20261211"
BOUND = 30.0  # an event's bound on a busy machine: a safety net, not a measure
COMBINATIONS = "ReqQryInvestorPositionCombineDetail"
# The line of the step given up: the call it names, then what that call leaves and what the
# session asks again itself.
GIVEN_UP = ("查询账户组合持仓明细失败,获取响应超时,再次查询仍失败,组合持仓明细未载入,组合持仓明细簿为空;"
            "可发送不带过滤条件的组合持仓明细查询"
            '(api.sendreq("ReqQryInvestorPositionCombineDetail", {}))载入')
AGREED = "重新查询的组合持仓明细和持仓明细已载入,查询期间的成交均已判明,持仓明细与柜台一致"
REFUSED = "平仓量超过持仓量"
ORDER = dict(HedgeFlag="1", advanced=None, OrderMemo="", avoid_self_trade=False)

# exchange: (product, leg one, leg two, spread, leg one's price, leg two's)
MARKETS = {"CZCE": ("SR", "SR601", "SR605", "SPD SR601&SR605", 5600.0, 5650.0),
           "DCE": ("m", "m2601", "m2605", "SP m2601&m2605", 2900.0, 2950.0),
           "GFEX": ("si", "si2601", "si2605", "SP si2601&si2605", 9000.0, 9100.0)}


def future(ExchangeID, ProductID, InstrumentID, ProductClass="1"):
    return dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, ProductID=ProductID,
                ProductClass=ProductClass, VolumeMultiple=10, PriceTick=1.0,
                LongMarginRatio=0.1, ShortMarginRatio=0.1, MaxLimitOrderVolume=500,
                MinLimitOrderVolume=1)


def quote(ExchangeID, InstrumentID, p):
    return dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, LastPrice=p, BidPrice1=p - 1,
                BidVolume1=50, AskPrice1=p + 1, AskVolume1=50, Volume=100,
                UpdateTime="09:30:00", PreSettlementPrice=p - 20, UpperLimitPrice=p * 1.1,
                LowerLimitPrice=p * 0.9)


def leg(ExchangeID, InstrumentID, Direction, TradeID, price):
    lots = 2
    return dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, Direction=Direction,
                OpenDate=EARLIER, TradeID=TradeID, Volume=lots,
                TimeFirstVolume=lots if ExchangeID in ("DCE", "GFEX") else 0,
                OpenPrice=price - 30, TradeType="4", HedgeFlag="1", TradingDay=DAY,
                LastSettlementPrice=price - 20, SettlementPrice=price - 20)


@pytest.fixture(autouse=True)
def short_settings():
    # Both combination-detail queries are given up soon; the load after the fill comes at once.
    yield from shortened(dict(SHORT, flow_control_window=0.01, query_answer_timeout=2.0,
                              order_answer_timeout=5.0, detail_settle_pace=0.05,
                              detail_settle_hold=5.0))


@pytest.fixture(params=list(MARKETS))
def market(request):
    """The exchange of the test."""
    return request.param


@pytest.fixture
def venue(market):
    ExchangeID = market
    product, one, two, spread, p1, p2 = MARKETS[ExchangeID]
    ex = paper.Exchange(DAY)
    ex.add_account(BROKER, USER, PASSWORD, Balance=1_000_000.0)
    ex.load_instruments([future(ExchangeID, product, one), future(ExchangeID, product, two),
                         future(ExchangeID, product, spread, "3")])
    ex.load_margin_rates([dict(InstrumentID=product, LongMarginRatioByMoney=0.12,
                               ShortMarginRatioByMoney=0.12)])
    ex.load_commission_rates([dict(InstrumentID=product, OpenRatioByVolume=1.5,
                                   CloseRatioByVolume=1.5, CloseTodayRatioByVolume=0.5)])
    legs = [leg(ExchangeID, one, "0", "11", p1), leg(ExchangeID, two, "1", "12", p2)]
    hold_combined(ex, spread, legs)
    ex.publish(quote(ExchangeID, one, p1))
    ex.publish(quote(ExchangeID, two, p2))
    # The spread quoted from its legs, as the exchange quotes it.
    bid, ask = p1 - 1 - (p2 + 1), p1 + 1 - (p2 - 1)
    ex.publish(dict(quote(ExchangeID, spread, bid + 1), BidPrice1=bid, AskPrice1=ask,
                    PreSettlementPrice=bid + 1, UpperLimitPrice=500.0, LowerLimitPrice=-500.0))
    yield ex
    ex.close()


def trade(api, venue, market, InstrumentID, Direction, Volume, price, legs=1):
    """A close of `Volume` lots at `price`, which the exchange fills: a spread order at its
    legs' quotes, a trade on each. Returns once the session has told each trade (its positions
    and funds are pushed before it)."""
    # An order is checked against the session's quotes of its legs, which the quote thread books
    # after the start-up's True.
    legs_ids = MARKETS[market][1:3]
    assert wait_for(lambda: all(i in api._Quote for i in legs_ids), timeout=BOUND), legs_ids
    count = len(venue.trades(USER))
    if legs == 1:
        venue.fill_next_order(price)
    answer = api.insert_order(dict(ORDER, InstrumentID=InstrumentID, ExchangeID=market,
                                   Direction=Direction, Offset="Close", Volume=Volume,
                                   LimitPrice=price))
    assert isinstance(answer, dict), answer
    (oid,) = answer
    assert wait_for(lambda: api._OrderDict[oid]["OrderStatus"] in ("0", "5"), timeout=BOUND)
    assert api._OrderDict[oid]["OrderStatus"] == "0", api._OrderDict[oid]
    assert len(venue.trades(USER)) == count + legs
    told, chan = set(), api._Notify["rtn_queue"]
    for t in venue.trades(USER)[count:]:
        while f"{t.ExchangeID}_{t.OrderSysID}_{t.TradeID}" not in told:
            told |= set(chan.get(timeout=BOUND).get("trade", {}))


def combined(api):
    """{(combination, leg, instrument, direction, trade id): lots} of the combination book."""
    with api.data_lock:
        return {(c["CombInstrumentID"], c["LegID"], c["InstrumentID"], c["Direction"],
                 c["TradeID"].strip()): c["TotalAmt"]
                for c in api._PositionCombineDetailDict.values() if c["TotalAmt"]}


FIGURES = ("pos_long", "pos_long_today", "pos_long_his", "pos_short", "pos_short_today",
           "pos_short_his", "position_profit_long", "position_profit_short", "margin",
           "margin_long", "margin_short")


def figures(api, InstrumentID):
    """get_position's lots, profits and margins (a side without lots values at nan)."""
    p = api.get_position(InstrumentID)
    return {k: ("nan" if math.isnan(p[k]) else pytest.approx(p[k])) if isinstance(p[k], float)
            else p[k] for k in FIGURES}


@pytest.mark.parametrize("close", ["leg one", "the spread"])
def test_a_close_of_combined_lots_the_combination_book_lacks_loads_the_books_again(
        start, venue, market, close):
    _, one, two, spread, p1, p2 = MARKETS[market]
    venue.withhold_answer(COMBINATIONS, 2)
    api = start()
    assert f" -{GIVEN_UP}" in log_text(api)
    assert combined(api) == {}

    # Before the call the line names, one lot is sold: of leg one, which the exchange closes with
    # its combination, releasing a lot of leg two; or of the spread, closing a combined lot of
    # each leg. Sold at leg one's bid (less leg two's ask).
    if close == "leg one":
        trade(api, venue, market, one, "Sell", 1, p1 - 1)
    else:
        trade(api, venue, market, spread, "Sell", 1, p1 - 1 - (p2 + 1), legs=2)
    # Settled once the session says that both books it loaded again agree with the exchange's.
    settled = wait_for(lambda: AGREED in log_text(api), timeout=BOUND)
    assert session_details(api) == exchange_details(venue)
    for iid in (one, two):
        assert session_sides(api, iid) == exchange_sides(venue, iid), iid
    assert exchange_sides(venue, one) == {("long", "his"): 1}
    assert exchange_sides(venue, two) == {("short", "his"): 2 if close == "leg one" else 1}
    assert combined(api) == {(spread, 0, one, "0", "11"): 1, (spread, 1, two, "1", "12"): 1}
    # Every figure get_position shows is that of a session that loads the exchange's books now.
    fresh = start()
    # Both value the lots at the quotes the exchange holds once they have booked them.
    for session in (api, fresh):
        assert wait_for(lambda: all(i in session._Quote for i in (one, two)), timeout=BOUND)
    assert combined(fresh) == combined(api)
    for iid in (one, two):
        assert figures(api, iid) == figures(fresh, iid), iid
    assert settled

    # A close of every lot get_position shows is taken, and leaves nothing.
    closes = [(one, "Sell", api.get_position(one)["pos_long"], p1 - 1),
              (two, "Buy", api.get_position(two)["pos_short"], p2 + 1)]
    for iid, direction, lots, price in closes:
        trade(api, venue, market, iid, direction, lots, price)
    assert wait_for(lambda: session_details(api) == exchange_details(venue), timeout=BOUND)
    for iid in (one, two):
        assert exchange_sides(venue, iid) == {}, iid
        assert session_sides(api, iid) == {}, iid
    assert REFUSED not in log_text(api)
    assert f" -{GIVEN_UP}{COMBINED}\n" in log_text(api)

"""A close that reaches combined lots, booked by a live session on its own: the exchange's funds
and position answers are held back, so that the fill's funds event, the funds marked at the next
tick, get_position and the details show the session's own booking, held against a hand book.

Held on DCE: 4 m2601 lots bought on an earlier day at 2870 (previous settlement 2885), combined
with 4 m2605 lots sold at 2960 (previous settlement 2940) in SP m2601&m2605. One m2601 lot is
bought today at 2891, then 2 are sold at 2889, with m2601 at 2895 and m2605 at 2945."""

import pytest

from velmora import linkwell, paper

from fill_helpers import hold_combined
from live_session import (BROKER, PASSWORD, SHORT, USER, shortened, started_sessions,
                          wait_for)

DAY, EARLIER = "20261212", "20261211"
SPREAD = "SP m2601&m2605"
MARK = {"m2601": 2895.0, "m2605": 2945.0}
ORDER = dict(ExchangeID="DCE", HedgeFlag="1", advanced=None, OrderMemo="",
             avoid_self_trade=False)


def future(InstrumentID, ProductClass="1"):
    return dict(InstrumentID=InstrumentID, ExchangeID="DCE", ProductID="m",
                ProductClass=ProductClass, VolumeMultiple=10, PriceTick=1.0,
                LongMarginRatio=0.1, ShortMarginRatio=0.1, MaxLimitOrderVolume=500,
                MinLimitOrderVolume=1)


def quote(InstrumentID, settle):
    p = MARK[InstrumentID]
    return dict(InstrumentID=InstrumentID, ExchangeID="DCE", LastPrice=p, BidPrice1=p - 1,
                BidVolume1=50, AskPrice1=p + 1, AskVolume1=50, Volume=100,
                UpdateTime="09:30:00", PreSettlementPrice=settle, UpperLimitPrice=p * 1.1,
                LowerLimitPrice=p * 0.9)


def leg(InstrumentID, Direction, TradeID, OpenPrice, settle):
    return dict(InstrumentID=InstrumentID, ExchangeID="DCE", Direction=Direction,
                OpenDate=EARLIER, TradeID=TradeID, Volume=4, TimeFirstVolume=4,
                OpenPrice=OpenPrice, TradeType="4", HedgeFlag="1", TradingDay=DAY,
                LastSettlementPrice=settle, SettlementPrice=settle)


@pytest.fixture(autouse=True)
def short_settings():
    yield from shortened(dict(SHORT, flow_control_window=0.01, query_answer_timeout=5.0,
                              order_answer_timeout=5.0))


@pytest.fixture
def venue():
    ex = paper.Exchange(DAY)
    ex.add_account(BROKER, USER, PASSWORD, Balance=1_000_000.0)
    ex.load_instruments([future("m2601"), future("m2605"), future(SPREAD, "3")])
    ex.load_margin_rates([dict(InstrumentID="m", LongMarginRatioByMoney=0.12,
                               ShortMarginRatioByMoney=0.12)])
    ex.load_commission_rates([dict(InstrumentID="m", OpenRatioByVolume=1.5,
                                   CloseRatioByVolume=1.5, CloseTodayRatioByVolume=0.5)])
    legs = [leg("m2601", "0", "11", 2870.0, 2885.0), leg("m2605", "1", "12", 2960.0, 2940.0)]
    hold_combined(ex, SPREAD, legs)
    ex.publish(quote("m2601", 2885.0))
    ex.publish(quote("m2605", 2940.0))
    yield ex
    ex.close()


@pytest.fixture
def start(tmp_path, venue):
    front = venue.open_trader_front()
    chans = ("rtn_queue", "ans_queue", "ans_order_queue")
    yield from started_sessions(tmp_path, front, quote_queue=linkwell.ThreadChan,
                                Notify=lambda: {n: linkwell.ThreadChan() for n in chans})


def tick(api, volume):
    """A tick of m2601 at its mark, straight to the session's quote thread."""
    api._quote_queue.put(dict(quote("m2601", 2885.0), Volume=volume, OpenPrice=2895.0,
                              HighestPrice=2895.0, LowestPrice=2895.0, Turnover=2895.0 * volume))


def next_with(chan, kind, test=lambda e: True):
    while True:
        event = chan.get(timeout=5.0)
        if kind in event and test(event):
            return event


def fill(api, venue, Direction, Offset, Volume, price):
    count = len(venue.trades(USER))
    venue.fill_next_order(price)
    answer = api.insert_order(dict(ORDER, InstrumentID="m2601", Direction=Direction,
                                   Offset=Offset, Volume=Volume, LimitPrice=price))
    assert isinstance(answer, dict), answer
    assert wait_for(lambda: len(venue.trades(USER)) == count + 1)


def details(api):
    with api.data_lock:
        return {(d["InstrumentID"], d["TradeID"].strip(), d["TradeType"]): d
                for d in api._PositionDetailDict.values()}


def test_a_close_over_combined_lots_adds_up_in_the_sessions_own_books(start, venue):
    api = start()
    rtn = api._Notify["rtn_queue"]
    assert wait_for(lambda: all(i in api._Quote for i in MARK))
    leg_margin = details(api)[("m2601", "11", "4")]["Margin"]
    static = api.get_account()["PreBalance"]
    venue.withhold_answer("ReqQryTradingAccount", times=100)
    venue.withhold_answer("ReqQryInvestorPosition", times=100)

    fill(api, venue, "Buy", "Open", 1, 2891.0)
    next_with(rtn, "trade")
    # A tick values the lot opened today.
    tick(api, 101)
    next_with(rtn, "account")
    fill(api, venue, "Sell", "Close", 2, 2889.0)

    # The fill's funds: the close is booked on the two oldest lots, once: (2889 - 2885) x 2 x 10;
    # the lots held by the time order of opening: 2 earlier m2601 lots, today's, and the 4 m2605
    # lots sold (the one released among them).
    funds = next_with(rtn, "account")["account"]
    next_with(rtn, "trade")
    position = (2 * (2895 - 2885) + (2895 - 2891)) * 10 + 4 * (2940 - 2945) * 10
    assert funds["CloseProfit"] == pytest.approx(80.0)
    assert funds["PositionProfit"] == pytest.approx(position)
    assert funds["Balance"] == pytest.approx(
        static + 80.0 + position - funds["Commission"])
    # With the loss of the m2605 lots left apart, the m2601 lots come to their whole result:
    # (2 x 2889 + 3 x 2895 - (4 x 2885 + 2891)) x 10.
    assert funds["CloseProfit"] + funds["PositionProfit"] - 4 * (2940 - 2945) * 10 == 320.0

    # The funds the next tick marks count the same lots.
    tick(api, 102)
    marked = next_with(rtn, "account")["account"]
    assert (marked["CloseProfit"], marked["PositionProfit"]) == pytest.approx((80.0, position))

    p = api.get_position("m2601")
    assert (p["pos_long"], p["pos_long_today"], p["pos_long_his"]) == (3, 1, 2)
    assert p["position_price_long"] == pytest.approx(2887.0)
    assert p["position_profit_long"] == pytest.approx(240.0)
    # Margin of the 3 combined lots still held; the plain lot closed holds none.
    assert p["margin"] == pytest.approx(leg_margin * 3 / 4)

    d = details(api)
    combined, today = d[("m2601", "11", "4")], d[("m2601", d_trade_id(d), "0")]
    assert (combined["Volume"], combined["TimeFirstVolume"]) == (3, 2)
    assert combined["CloseProfitByDate"] == pytest.approx(80.0)
    assert combined["Margin"] == pytest.approx(leg_margin * 3 / 4)
    assert (today["Volume"], today["TimeFirstVolume"], today["Margin"]) == (0, 1, 0.0)
    assert today["CloseProfitByDate"] == 0.0
    # The m2605 lot released: margined at its previous settlement, 2940 x 10 x 12 %; its leg
    # keeps counting it, and its profit.
    released, other = d[("m2605", "12", "0")], d[("m2605", "12", "4")]
    assert (released["Volume"], released["TimeFirstVolume"]) == (1, 0)
    assert released["Margin"] == pytest.approx(2940.0 * 10 * 0.12)
    assert (other["Volume"], other["TimeFirstVolume"]) == (3, 4)
    assert other["PositionProfitByDate"] == pytest.approx(4 * (2940 - 2945) * 10)
    p = api.get_position("m2605")
    assert (p["pos_short"], p["position_profit_short"]) == (4, pytest.approx(-200.0))


def d_trade_id(d):
    """The trade id of the m2601 lot opened today."""
    (trade_id,) = [k[1] for k in d if k[0] == "m2601" and k[2] == "0"]
    return trade_id

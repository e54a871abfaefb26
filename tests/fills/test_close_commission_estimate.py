"""The commission a session books for a close outside SHFE and INE before the funds answer brings
the exchange's: the close-today rate for as many lots as the day's opens exceed the earlier
closes, the close rate for the rest. The exchange closes the oldest lots first and charges their
rate, so the estimate can be too high or too low, by at most the gap between a lot's close-today
and close commission for each lot closed."""

import pytest

from velmora import linkwell, paper

from fill_account import DAY, EARLIER, channels
from fill_helpers import ORDER
from live_session import BROKER, PASSWORD, USER, as_dict, front, started_sessions, wait_for  # noqa: F401

PRICE, MULTIPLE = 5600.0, 10
BID, ASK = PRICE - 1, PRICE + 1
CLOSE, CLOSE_TODAY = 0.0001, 0.0002
SR = dict(InstrumentID="SR601", ExchangeID="CZCE", ProductID="SR", ProductClass="1",
          VolumeMultiple=MULTIPLE, PriceTick=1.0, LongMarginRatio=0.1, ShortMarginRatio=0.1,
          MaxLimitOrderVolume=500, MinLimitOrderVolume=1, ExpireDate="20260115")


@pytest.fixture
def exchange(request):
    """2 lots of SR601 held short from an earlier day, the close and close-today rates the test
    names (by money); quoted a point either side of PRICE."""
    close, close_today = request.param
    ex = paper.Exchange(DAY)
    ex.add_account(BROKER, USER, PASSWORD, Balance=1_000_000.0)
    ex.load_instruments([SR])
    ex.load_margin_rates([dict(InstrumentID="SR", LongMarginRatioByMoney=0.12,
                               ShortMarginRatioByMoney=0.12)])
    ex.load_commission_rates([dict(InstrumentID="SR", OpenRatioByMoney=0.0001,
                                   CloseRatioByMoney=close, CloseTodayRatioByMoney=close_today)])
    ex.load_position_details(USER, [dict(
        InstrumentID="SR601", ExchangeID="CZCE", Direction="1", OpenDate=EARLIER,
        TradeID="107", Volume=2, OpenPrice=5650.0, TradeType="0", TradingDay=DAY, HedgeFlag="1",
        LastSettlementPrice=5655.0, SettlementPrice=5655.0)])
    ex.publish(dict(InstrumentID="SR601", ExchangeID="CZCE", LastPrice=PRICE, BidPrice1=BID,
                    BidVolume1=50, AskPrice1=ASK, AskVolume1=50, Volume=100,
                    UpdateTime="09:30:00", PreSettlementPrice=5655.0,
                    LowerLimitPrice=PRICE * 0.9, UpperLimitPrice=PRICE * 1.1))
    yield ex
    ex.close()


@pytest.fixture
def start(tmp_path, front):  # noqa: F811
    yield from started_sessions(tmp_path, front, Notify=channels, quote_queue=linkwell.ThreadChan)


def fill(api, direction, offset, volume):
    """An order at the touch, filled at once; waits for the `trade` events of all its lots, which
    come once the session has booked them into its positions and funds."""
    answer = api.insert_order(dict(ORDER, InstrumentID="SR601", ExchangeID="CZCE",
                                   Direction=direction, Offset=offset, Volume=volume,
                                   LimitPrice=ASK if direction == "Buy" else BID))
    assert isinstance(answer, dict), answer
    (order_id,) = answer
    events, traded = api._Notify["rtn_queue"], 0
    while traded < volume:
        for t in events.get(timeout=10.0).get("trade", {}).values():
            if f"{t['FrontID_SessionID']}_{t['OrderRef']}" == order_id:
                traded += t["Volume"]


def funds_agree(api, exchange):
    def same():
        ours, theirs = api.get_account(), as_dict(exchange.funds(USER))
        return all(ours[k] == pytest.approx(theirs[k], abs=1e-6)
                   for k in ("Balance", "Commission"))
    return wait_for(same, timeout=10.0)


def per_lot(rate):
    return ASK * MULTIPLE * rate


# (the close and close-today rates, the fills before the close, the lots the close buys back,
# the session's charge for it, the exchange's). The session rounds a fill's commission to 2
# decimals.
CASES = {
    # The exchange closes the earlier lot at the close rate; the session charges close-today.
    "too much: an open today, then a close": (
        (CLOSE, CLOSE_TODAY), [("Sell", "Open", 1)], 1, 11.2, per_lot(CLOSE)),
    # The earlier lots are gone, so the exchange closes today's three; the two earlier closes
    # count against the day's three opens, so the session charges close-today for one only.
    "too little: earlier lots closed, then three opened today and closed": (
        (CLOSE, CLOSE_TODAY), [("Buy", "Close", 2), ("Sell", "Open", 3)], 3, 22.4,
        3 * per_lot(CLOSE_TODAY)),
    # Where closing today costs less than closing an earlier lot, the error can pass a lot's
    # close-today commission: the gap is the bound.
    "too little: closing today is free": (
        (CLOSE, 0.0), [("Sell", "Open", 1)], 1, 0.0, per_lot(CLOSE)),
}


@pytest.mark.parametrize("exchange, before, lots, ours, theirs", CASES.values(),
                         ids=CASES.keys(), indirect=["exchange"])
def test_the_close_commission_estimate_errs_either_way_within_the_gap_per_lot(
        start, exchange, before, lots, ours, theirs, request):
    api = start()
    assert wait_for(lambda: "SR601" in api._Quote)
    for direction, offset, volume in before:
        fill(api, direction, offset, volume)
    assert funds_agree(api, exchange)
    was_ours, was_theirs = api.get_account(), as_dict(exchange.funds(USER))
    # The funds answer the close asks for is held: the funds show the session's own booking.
    exchange.withhold_answer("ReqQryTradingAccount", times=100)
    try:
        fill(api, "Buy", "Close", lots)
        now_ours, now_theirs = api.get_account(), as_dict(exchange.funds(USER))
        charged = now_ours["Commission"] - was_ours["Commission"]
        due = now_theirs["Commission"] - was_theirs["Commission"]
        assert charged == pytest.approx(ours, abs=1e-6)
        assert due == pytest.approx(theirs, abs=1e-6)
        # Each lot closed is charged one of the two rates where the other may be due.
        close, close_today = request.node.callspec.params["exchange"]
        gap = abs(per_lot(close_today) - per_lot(close))
        assert 0 < abs(charged - due) <= lots * gap + 0.005
        # The balance is off by as much, the other way, beside the open profit's own lag (the
        # session marks its lots at the next tick).
        def moved(before, after):
            return (after["Balance"] - after["PositionProfit"]) - (
                before["Balance"] - before["PositionProfit"])
        assert moved(was_ours, now_ours) - moved(was_theirs, now_theirs) == pytest.approx(
            due - charged, abs=1e-6)
    finally:
        exchange.release_answers("ReqQryTradingAccount")
    # The funds answer brings the exchange's figures.
    assert funds_agree(api, exchange)

"""The trade-return processing over its own books and a desk that records what it is asked:
each trade is booked once, waits for its order (parked when the order is late), joins its order's
batch, and a booked batch pushes positions, then funds, then trades."""

import pytest

from velmora.libs._coretest.trade_returns import TradeReturnsProbe

from trade_booking_helpers import EARLIER, detail, instrument, key


def order(InstrumentID="x", OrderSysID="  77", VolumeTraded=2, Direction="0",
          CombOffsetFlag="0", OrderStatus="0", ExchangeID="SHFE"):
    return dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, OrderSysID=OrderSysID,
                VolumeTraded=VolumeTraded, Direction=Direction, CombOffsetFlag=CombOffsetFlag,
                OrderStatus=OrderStatus, BrokerID="b", InvestorID="u")


def trade(TradeID, Volume=2, Price=100.0, InstrumentID="x", OrderSysID="  77", Direction="0",
          ExchangeID="SHFE", OffsetFlag="0", TradeType="0"):
    return dict(ExchangeID=ExchangeID, OrderSysID=OrderSysID, TradeID=TradeID,
                InstrumentID=InstrumentID, Direction=Direction, OffsetFlag=OffsetFlag, Price=Price,
                Volume=Volume, TradeType=TradeType, TradeDate="20260105", TradingDay="20260105",
                BrokerID="b", InvestorID="u", HedgeFlag="1")


def probe(*ids, order_wait=0.0, exchange="SHFE"):
    p = TradeReturnsProbe(order_wait)
    for i in ids or ("x",):
        p.set_instrument(instrument(i, exchange, 10))
    p.open_account()
    return p


def kinds(calls):
    return [c[0] if c[0] != "push" else "push " + c[1] for c in calls if c[0] != "log"]


def test_batch_pushes_positions_then_funds_then_trades_then_saves():
    p = probe()
    p.set_order("o1", order())
    p.take(trade("1"), receipt=1.0)
    assert kinds(p.calls) == ["push pos", "query", "push account", "query", "push trade", "save"]
    assert [c[1:] for c in p.calls if c[0] == "query"] == [
        ("ReqQryInvestorPosition", "x"), ("ReqQryTradingAccount", "")]
    assert [c[2] for c in p.calls if c[:2] == ("push", "trade")] == [["SHFE_  77_1"]]
    [d] = p.details().values()
    assert (d["Volume"], d["OpenPrice"]) == (2, 100.0)
    assert p.order("o1")["trade_price"] == 100.0


def test_trade_booked_twice_changes_nothing():
    p = probe()
    p.set_order("o1", order())
    p.take(trade("1"))
    seen, details = len(p.calls), p.details()
    p.take(trade("1"))
    assert len(p.calls) == seen and p.details() == details
    assert list(p.trades()) == ["SHFE_  77_1"]


def test_trade_before_its_order_is_parked_then_booked():
    p = probe()
    p.take(trade("1"))
    assert p.parked == 1 and p.details() == {}
    assert "SHFE_  77_1" in p.trades()
    [line] = [c[1] for c in p.calls if c[0] == "log"]
    assert "SHFE_  77_1" in line
    # A later trade of another order goes on; the parked one is booked once its order came.
    p.set_order("o1", order())
    assert p.retry_parked() is False
    assert p.parked == 0
    [d] = p.details().values()
    assert d["Volume"] == 2


def test_trades_the_loaded_details_hold_already_are_only_entered_in_the_trade_book():
    p = probe()
    # Parked before a reload of the books that holds it: forgotten, never booked.
    p.take(trade("1"), seq=4)
    p.take(trade("2"), seq=5)
    p.forget_parked(5)
    assert p.parked == 1
    assert any("SHFE_  77_1" in c[1] and "不再记账" in c[1] for c in p.calls if c[0] == "log")
    # Come before the details were loaded: entered in the trade book and saved, nothing booked.
    p.take_reflected(trade("3", TradeType=" "))
    assert p.trades()["SHFE_  77_3"]["TradeType"] == "0" and p.calls[-1] == ("save", "trade")
    p.set_order("o1", order(VolumeTraded=6))
    assert p.retry_parked() is False
    [d] = p.details().values()
    assert d["TradeID"] == "2" and d["Volume"] == 2
    seen = len(p.calls)
    p.take_reflected(trade("2"))
    assert len(p.calls) == seen


@pytest.mark.parametrize("OrderStatus, priced", [("0", True), ("1", True), ("a", False)])
def test_order_returned_before_a_reflected_trade_takes_its_price(OrderStatus, priced):
    """The order's return came first and found no trade: the reflected trade attaches itself,
    unless the order has not been returned yet (its return attaches then)."""
    p = probe()
    p.set_order("o1", order(OrderStatus=OrderStatus))
    p.take_reflected(trade("1", Price=101.0))
    assert p.details() == {}
    assert p.order("o1").get("trade_price") == (101.0 if priced else None)


def test_spread_batch_waits_for_both_legs_to_match():
    p = probe("x", "y")
    p.set_order("o1", order("SP x&y", VolumeTraded=2))
    p.take(trade("1", 2, 100.0, "x"))
    assert [c for c in p.calls if c[0] == "push"] == []
    p.take(trade("2", 1, 90.0, "y", Direction="1"))
    assert [c for c in p.calls if c[0] == "push"] == []
    p.take(trade("3", 1, 96.0, "y", Direction="1"))
    [pushed] = [c[2] for c in p.calls if c[:2] == ("push", "trade")]
    assert pushed == ["SHFE_  77_1", "SHFE_  77_2", "SHFE_  77_3"]
    # Leg one's amount less leg two's, over leg one's lots.
    assert p.order("o1")["trade_price"] == pytest.approx((200.0 - 90.0 - 96.0) / 2)


def test_spread_leg_the_reloaded_details_hold_is_not_booked_again():
    """A spread close: leg one closes x detail 11, its batch waits for leg two; the front drops
    and the reloaded details hold x without 11; leg two then completes the batch."""
    p = probe("x", "y")
    x_a, x_b = (detail(t, EARLIER, 2, 100.0, InstrumentID="x") for t in ("11", "12"))
    y_c = detail("13", EARLIER, 2, 50.0, Direction="1", InstrumentID="y")
    for d in (x_a, x_b, y_c):
        p.set_detail(key(d), d)
    p.set_order("o1", order("SP x&y", VolumeTraded=2, Direction="1", CombOffsetFlag="4"))
    p.take(trade("1", 2, 110.0, "x", Direction="1", OffsetFlag="4"), seq=1)
    assert sorted(p.details()) == sorted(key(d) for d in (x_a, x_b, y_c))
    p.clear_connection_books()
    p.set_order("o1", order("SP x&y", VolumeTraded=2, Direction="1", CombOffsetFlag="4"))
    p.take_reflected(trade("1", 2, 110.0, "x", Direction="1", OffsetFlag="4"))
    for d in (x_b, y_c):
        p.set_detail(key(d), d)
    p.forget_parked(2)
    p.take(trade("2", 2, 40.0, "y", Direction="0", OffsetFlag="4"), seq=3)
    held = {d["TradeID"]: d["Volume"] for d in p.details().values()}
    assert held.get("12") == 2 and not held.get("13")


@pytest.mark.parametrize("VolumeTraded", [0, 5])
def test_fill_price_waits_for_all_lots(VolumeTraded):
    """An order whose traded lots disagree with its trades gets no price, never a division by
    zero."""
    p = probe()
    p.set_order("o1", order(VolumeTraded=VolumeTraded))
    p.take(trade("1"))
    assert "trade_price" not in p.order("o1")
    [d] = p.details().values()
    assert d["Volume"] == 2


def test_combination_order_opens_one_combination_and_closes_on_both_legs():
    p = probe("x", "y", exchange="DCE")
    p.set_order("open", order("SP x&y", "  1", 2, "0", "0", ExchangeID="DCE"))
    p.take(trade("1", 2, 100.0, "x", "  1", "0", "DCE", "0", "4"))
    p.take(trade("2", 2, 50.0, "y", "  1", "1", "DCE", "0", "4"))
    combos = p.combine_details()
    assert sorted((c["ComTradeID"], c["LegID"], c["InstrumentID"], c["TotalAmt"])
                  for c in combos.values()) == [("1", 0, "x", 2), ("1", 1, "y", 2)]
    # The close is driven by the trade on leg one; leg two closes at its own trade's price.
    p.set_order("close", order("SP x&y", "  2", 1, "1", "1", ExchangeID="DCE"))
    p.take(trade("3", 1, 110.0, "x", "  2", "1", "DCE", "1", "4"))
    p.take(trade("4", 1, 40.0, "y", "  2", "0", "DCE", "1", "4"))
    assert sorted(c["TotalAmt"] for c in p.combine_details().values()) == [1, 1]
    legs = {d["InstrumentID"]: d for d in p.details().values() if d["TradeType"] == "4"}
    assert (legs["x"]["Volume"], legs["x"]["SettlementPrice"]) == (1, 110.0)
    assert (legs["y"]["Volume"], legs["y"]["SettlementPrice"]) == (1, 40.0)
    assert not [c for c in p.calls if c[0] == "log" and c[2]]


def test_spread_id_without_two_legs_settles_its_batch_at_once():
    p = probe("a", "b", "c")
    p.set_order("o1", order("SP a&b&c", VolumeTraded=1))
    p.take(trade("1", 1, 100.0, "a"))
    # Nothing waits for the other legs: the trade is told, no position can be.
    assert [c for c in p.calls if c[0] == "log" and "SP a&b&c不是两腿组合" in c[1]]
    assert kinds(p.calls) == ["push account", "query", "push trade", "save"]
    assert p.details() == {}
    p.take(trade("2", 1, 90.0, "b", Direction="1"))
    assert [c[2] for c in p.calls if c[:2] == ("push", "trade")] == [["SHFE_  77_1"],
                                                                      ["SHFE_  77_2"]]


def test_opening_combination_keeps_its_id_across_a_reconnect():
    """Two batches of one opening spread order, a reconnect between them: the second batch joins
    the combination the first opened, found by the first batch's trades."""
    p = probe("x", "y", exchange="DCE")
    p.set_order("open", order("SP x&y", "  1", 1, "0", "0", ExchangeID="DCE"))
    first = [trade("1", 1, 100.0, "x", "  1", "0", "DCE", "0", "4"),
             trade("2", 1, 50.0, "y", "  1", "1", "DCE", "0", "4")]
    for t in first:
        p.take(t, seq=1)
    details, combos = p.details(), p.combine_details()
    assert {c["ComTradeID"] for c in combos.values()} == {"1"}
    # The front comes back: the books are loaded again from the exchange's answers.
    p.clear_connection_books()
    p.set_order("open", order("SP x&y", "  1", 2, "0", "0", ExchangeID="DCE"))
    for t in first:
        p.take_reflected(t)
    for k, d in details.items():
        p.set_detail(k, d)
    for k, c in combos.items():
        p.set_combine_detail(k, c)
    p.forget_parked(2)
    p.take(trade("3", 1, 101.0, "x", "  1", "0", "DCE", "0", "4"), seq=3)
    p.take(trade("4", 1, 51.0, "y", "  1", "1", "DCE", "0", "4"), seq=4)
    combos = p.combine_details()
    assert {c["ComTradeID"] for c in combos.values()} == {"1"}
    assert sorted((c["LegID"], c["TotalAmt"]) for c in combos.values()) == [(0, 1), (0, 1),
                                                                             (1, 1), (1, 1)]


def test_trade_of_an_instrument_without_record_is_logged_not_booked():
    p = probe()
    p.set_order("o1", order("w"))
    p.take(trade("1", InstrumentID="w"))
    assert p.details() == {}
    assert [c[1] for c in p.calls if c[0] == "log" and c[2] and "w" in c[1]]
    assert [c[2] for c in p.calls if c[:2] == ("push", "trade")] == [["SHFE_  77_1"]]


def test_funds_after_fills_take_close_profits_and_option_premiums():
    p = probe("x")
    p.set_instrument(instrument("o", "SHFE", 10, OptionsType="1"))
    held = detail("1", "20260102", 2, 100.0)
    p.set_detail(key(held), held)
    stray = detail("2", "20260102", 1, 100.0, InstrumentID="w")
    p.set_detail(key(stray), stray)
    p.set_order("close", order(Direction="1", CombOffsetFlag="1"))
    p.take(trade("1", 2, 110.0, Direction="1", OffsetFlag="1"), receipt=1.0)
    p.set_order("buy", order("o", "  78", VolumeTraded=2))
    p.take(trade("2", 2, 5.0, "o", "  78"), receipt=2.0)
    first, second = [c[2] for c in p.calls if c[:2] == ("push", "account")]
    assert first["CloseProfit"] == pytest.approx(2 * 10.0 * 10)
    assert (first["CashIn"], second["CashIn"]) == (0.0, -2 * 10 * 5.0)
    # A detail that cannot be valued is named, not counted.
    assert [c for c in p.calls if c[0] == "log" and "持仓明细的合约w" in c[1]]


def test_a_batch_that_cannot_be_booked_leaves_the_books_as_they_were_until_it_comes_again():
    """A spread close of two trades on leg one: the first (close today) books, the second reaches
    a detail whose open day does not read. Nothing of the batch stays booked, and the returns,
    sent again once the detail reads, are booked rather than dropped as known."""
    p = probe("x", "y")
    p.set_trading_day("20260105")
    held = [detail("1", "20260105", 1, 100.0), detail("2", "someday", 1, 100.0),
            detail("3", "20260105", 1, 50.0, Direction="1", InstrumentID="y"),
            detail("4", EARLIER, 1, 50.0, Direction="1", InstrumentID="y")]
    for d in held:
        p.set_detail(key(d), d)
    p.set_order("o1", order("SP x&y", VolumeTraded=2, Direction="1", CombOffsetFlag="1"))
    batch = [trade("7", 1, 110.0, "x", Direction="1", OffsetFlag="3", TradeType="4"),
             trade("8", 1, 111.0, "x", Direction="1", OffsetFlag="1", TradeType="4"),
             trade("9", 2, 40.0, "y", Direction="0", OffsetFlag="1", TradeType="4")]
    before = p.details()
    for t in batch:
        p.take(t)
    assert p.details() == before and p.trades() == {}
    assert "trade_price" not in p.order("o1")   # the withdrawn trades price it no more
    [line] = [c[1] for c in p.calls if c[0] == "log" and "记账出错" in c[1]]
    assert "成交SHFE_  77_7,SHFE_  77_8,SHFE_  77_9记账出错" in line and "someday" in line
    assert not [c for c in p.calls if c[0] == "push"]
    p.set_detail(key(held[1]), dict(held[1], OpenDate=EARLIER))
    for t in batch:
        p.take(t)
    assert sorted(d["Volume"] for d in p.details().values()) == [0, 0, 0, 0]
    assert list(p.trades()) == ["SHFE_  77_7", "SHFE_  77_8", "SHFE_  77_9"]
    assert p.order("o1")["trade_price"] == pytest.approx((110.0 + 111.0 - 2 * 40.0) / 2)
    assert kinds(p.calls)[-4:] == ["push account", "query", "push trade", "save"]


@pytest.mark.parametrize("price", [float("nan"), float("inf"), float("-inf")])
def test_a_trade_price_that_is_no_finite_number_is_refused(price):
    p = probe()
    p.set_order("o1", order())
    p.take(trade("1", Price=price))
    assert p.trades() == {} and p.details() == {}
    assert [c for c in p.calls if c[0] == "log" and "成交回报SHFE_  77_1的成交价" in c[1]
            and c[2]]
    assert not [c for c in p.calls if c[0] == "push"]


# How a load brought the trade into the trade book before its return came: (answered at, by the
# start-up's own load); the latest load of the position books (first query out, last answer in).
LOADS = {
    # A caller's trade query: no book of lots holds the trade yet.
    "a caller's query": ((5, False), (1, 3), "booked"),
    # A caller's query, then a detail load asked after its answer: the details hold the lots.
    "a caller's query, then details asked": ((5, False), (6, 8), "told"),
    # The start-up's own trade query: its details hold the trade, its whole-book event told it.
    "the start-up's query": ((5, True), (6, 8), "nothing"),
    # Its own earlier return.
    "its own return": (None, (1, 3), "nothing"),
}


@pytest.mark.parametrize("load", list(LOADS))
def test_a_return_of_a_trade_a_load_brought_in_is_booked_or_told_once(load):
    noted, (first, last), due = LOADS[load]
    p = probe()
    p.set_order("o1", order())
    p.set_detail_load(first, last)
    if noted is None:
        p.take(trade("1"), seq=4)
    else:
        p.load_trade(trade("1"), *noted)
    seen = len(p.calls)
    p.take(trade("1"), seq=10)
    p.take(trade("1"), seq=11)
    after = kinds(p.calls[seen:])
    held = [d["Volume"] for d in p.details().values()]
    if due == "booked":
        assert after == ["push pos", "query", "push account", "query", "push trade", "save"]
        assert held == [2]
    elif due == "told":
        # No lot booked: the funds (the commission) and the trade event only.
        assert after == ["push pos", "query", "push account", "query", "push trade", "save"]
        assert held == []
    else:
        assert after == [] and held == ([2] if noted is None else [])
    assert list(p.trades()) == ["SHFE_  77_1"]

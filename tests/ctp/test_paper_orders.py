"""Order insert and cancel against the paper exchange's quotes."""

import pytest

import velmora.libs.thosttraderapi as td

from paper_helpers import DAY, FAK, login, order, returns, statuses, tick
from paper_helpers import BROKER, USER, as_dict, next_event, no_event

FOK = dict(OrderPriceType="2", TimeCondition="1", VolumeCondition="3")
MARKET = dict(OrderPriceType="1", TimeCondition="1", VolumeCondition="3", LimitPrice=0.0)


@pytest.fixture
def quoted(exchange):
    exchange.publish(tick("rb2601", bid=3499.0, ask=3501.0, bid_volume=3, ask_volume=3))
    return exchange


def test_limit_order_that_trades(quoted, trader):
    api, spi = trader
    assert api.ReqOrderInsert(order(1, volume=2), 5) == 0
    events = returns(spi, 4)
    assert statuses(events) == [("a", 0), ("3", 0), ("0", 2), ("trade", 2, 3501.0)]
    first, accepted, done, trade = (e[1][0] for e in events)
    assert first["OrderSysID"] == "" and accepted["OrderSysID"].strip()
    assert (done["FrontID"], done["OrderRef"], done["RequestID"]) == (1, "1", 5)
    assert done["SessionID"] > 0 and done["InsertDate"] == DAY
    assert (trade["OrderSysID"], trade["OffsetFlag"], trade["Direction"],
            trade["TradeDate"]) == (accepted["OrderSysID"], "0", "0", DAY)
    # The fill opened a detail and charged margin and commission.
    (detail,) = map(as_dict, quoted.position_details(USER))
    assert (detail["Volume"], detail["OpenDate"], detail["OpenPrice"], detail["TradeID"]) == (
        2, DAY, 3501.0, trade["TradeID"])
    funds = as_dict(quoted.funds(USER))
    assert funds["Commission"] == pytest.approx(0.0001 * 3501 * 10 * 2)
    assert funds["CurrMargin"] == pytest.approx(0.1 * 3501 * 10 * 2)
    assert funds["Available"] == pytest.approx(
        funds["Balance"] - funds["CurrMargin"])


def test_resting_order_cancelled(quoted, trader):
    api, spi = trader
    api.ReqOrderInsert(order(7, price=3490.0), 6)
    events = returns(spi, 2)
    assert statuses(events) == [("a", 0), ("3", 0)]
    resting = events[-1][1][0]
    # A resting open order holds margin and commission.
    funds = as_dict(quoted.funds(USER))
    assert funds["FrozenMargin"] == pytest.approx(0.1 * 3490 * 10)
    cancel = td.CThostFtdcInputOrderActionField(
        BrokerID=BROKER, InvestorID=USER, UserID=USER, ActionFlag="0", ExchangeID="SHFE",
        InstrumentID="rb2601", FrontID=resting["FrontID"], SessionID=resting["SessionID"],
        OrderRef="7")
    assert api.ReqOrderAction(cancel, 7) == 0
    (event,) = returns(spi, 1)
    assert event[0] == "OnRtnOrder" and event[1][0]["OrderStatus"] == "5"
    assert event[1][0]["StatusMsg"] == "已撤单"
    assert as_dict(quoted.funds(USER))["FrozenMargin"] == 0
    # A second cancel is refused twice over, as CTP does.
    api.ReqOrderAction(cancel, 8)
    (_, (rec, info, rid, last)), (name, (action, info2)) = returns(spi, 2)
    assert (info["ErrorID"], rid, last, rec["OrderRef"]) == (26, 8, True, "7")
    assert (name, info2["ErrorID"], action["OrderRef"]) == ("OnErrRtnOrderAction", 26, "7")


def test_cancel_by_exchange_order_id_and_unknown_order(quoted, trader):
    api, spi = trader
    api.ReqOrderInsert(order(3, price=3400.0), 1)
    sys_id = returns(spi, 2)[-1][1][0]["OrderSysID"]
    api.ReqOrderAction(td.CThostFtdcInputOrderActionField(
        ExchangeID="SHFE", OrderSysID=sys_id, ActionFlag="0"), 2)
    assert next_event(spi, "OnRtnOrder")[1][0]["OrderStatus"] == "5"
    api.ReqOrderAction(td.CThostFtdcInputOrderActionField(
        ExchangeID="SHFE", OrderSysID="nothing", ActionFlag="0"), 3)
    assert next_event(spi, "OnRspOrderAction")[1][1]["ErrorID"] == 25
    assert next_event(spi, "OnErrRtnOrderAction")[1][1]["ErrorID"] == 25


@pytest.mark.parametrize("make, error", [
    (lambda: order(1, instrument="zz999"), 16),
    (lambda: order(1, volume=0), 15),
    (lambda: order(1, offset="1"), 30),          # nothing to close
    (lambda: order(1, volume=10_000), 31),        # margin beyond the funds
])
def test_orders_refused_by_the_broker(quoted, trader, make, error):
    api, spi = trader
    api.ReqOrderInsert(make(), 9)
    _, (rec, info, rid, last) = next_event(spi, "OnRspOrderInsert")
    assert (info["ErrorID"], rid, last, rec["OrderRef"]) == (error, 9, True, "1")
    _, (rec2, info2) = next_event(spi, "OnErrRtnOrderInsert")
    assert info2["ErrorID"] == error
    assert quoted.orders(USER) == []


def test_duplicate_order_ref_and_rejected_next_order(quoted, trader):
    api, spi = trader
    api.ReqOrderInsert(order(4, price=3400.0), 1)
    returns(spi, 2)
    api.ReqOrderInsert(order(4, price=3400.0), 2)
    assert next_event(spi, "OnRspOrderInsert")[1][1]["ErrorID"] == 22
    next_event(spi, "OnErrRtnOrderInsert")
    quoted.reject_next_order(ErrorID=42, ErrorMsg="风控拒单")
    api.ReqOrderInsert(order(5), 3)
    assert next_event(spi, "OnRspOrderInsert")[1][1] == {"ErrorID": 42, "ErrorMsg": "风控拒单"}
    next_event(spi, "OnErrRtnOrderInsert")
    assert no_event(spi)


@pytest.mark.parametrize("kind, volume, expected", [
    (FAK, 5, [("a", 0), ("3", 0), ("1", 3), ("trade", 3, 3501.0), ("5", 3)]),
    (FOK, 5, [("a", 0), ("3", 0), ("5", 0)]),
    (FOK, 3, [("a", 0), ("3", 0), ("0", 3), ("trade", 3, 3501.0)]),
    (MARKET, 2, [("a", 0), ("3", 0), ("0", 2), ("trade", 2, 3501.0)]),
])
def test_immediate_orders(quoted, trader, kind, volume, expected):
    api, spi = trader
    api.ReqOrderInsert(order(1, volume=volume, price=3505.0, kind=kind), 1)
    assert statuses(returns(spi, len(expected))) == expected
    assert no_event(spi)


def test_book_is_used_up_and_a_later_tick_fills_the_rest(quoted, trader):
    api, spi = trader
    api.ReqOrderInsert(order(1, volume=2, price=3501.0), 1)
    returns(spi, 4)
    api.ReqOrderInsert(order(2, volume=2, price=3501.0), 2)
    # One lot was left at the best ask.
    assert statuses(returns(spi, 4)) == [("a", 0), ("3", 0), ("1", 1), ("trade", 1, 3501.0)]
    quoted.publish(tick("rb2601", ask=3500.0, ask_volume=5, time="09:31:00"))
    events = returns(spi, 2)
    assert statuses(events) == [("0", 2), ("trade", 1, 3500.0)]
    assert events[1][1][0]["TradeTime"] == "09:31:00"


def test_directed_fills(quoted, trader):
    api, spi = trader
    quoted.fill_next_order(price=3333.0)
    api.ReqOrderInsert(order(1, volume=2, price=3000.0), 1)
    assert statuses(returns(spi, 4))[2:] == [("0", 2), ("trade", 2, 3333.0)]
    quoted.partly_fill_next_order(1)
    api.ReqOrderInsert(order(2, volume=3, price=3000.0), 2)
    assert statuses(returns(spi, 4))[2:] == [("1", 1), ("trade", 1, 3000.0)]
    assert no_event(spi)  # the rest rests


def test_close_today_on_shanghai(quoted, trader):
    api, spi = trader
    api.ReqOrderInsert(order(1, volume=2), 1)
    returns(spi, 4)
    # A plain close on Shanghai closes earlier positions only.
    api.ReqOrderInsert(order(2, direction="1", offset="1", price=3499.0), 2)
    assert next_event(spi, "OnRspOrderInsert")[1][1]["ErrorID"] == 30
    next_event(spi, "OnErrRtnOrderInsert")
    api.ReqOrderInsert(order(3, direction="1", offset="3", price=3499.0), 3)
    assert statuses(returns(spi, 4))[2:] == [("0", 1), ("trade", 1, 3499.0)]
    (detail,) = map(as_dict, quoted.position_details(USER))
    assert (detail["Volume"], detail["CloseVolume"]) == (1, 1)
    assert detail["CloseProfitByTrade"] == pytest.approx((3499 - 3501) * 10)
    funds = as_dict(quoted.funds(USER))
    assert funds["CloseProfit"] == pytest.approx(-20.0)
    assert funds["Commission"] == pytest.approx(0.0001 * 3501 * 20 + 0.0002 * 3499 * 10)
    (position,) = map(as_dict, quoted.positions(USER))
    assert (position["Position"], position["TodayPosition"], position["OpenVolume"],
            position["CloseVolume"], position["PositionDate"]) == (1, 1, 2, 1, "1")


def test_private_flow_resume_modes(quoted, make_trader, trader):
    api, spi = trader
    api.ReqOrderInsert(order(1), 1)
    returns(spi, 4)
    quick_api, quick_spi = make_trader(topic=td.THOST_TERT_QUICK)
    login(quick_api, quick_spi)
    restart_api, restart_spi = make_trader(topic=td.THOST_TERT_RESTART)
    login(restart_api, restart_spi)
    replayed = returns(restart_spi, 4)
    assert statuses(replayed) == [("a", 0), ("3", 0), ("0", 1), ("trade", 1, 3501.0)]
    assert no_event(quick_spi)
    # A new return reaches every session of the account.
    api.ReqOrderInsert(order(2, price=3400.0), 2)
    for s in (spi, quick_spi, restart_spi):
        assert statuses(returns(s, 2)) == [("a", 0), ("3", 0)]


def test_orders_and_trades_of_the_day_before_the_session(exchange, make_trader):
    exchange.load_orders(USER, [dict(InstrumentID="m2601", OrderRef="41", FrontID=9, SessionID=3,
                                     OrderStatus="0", VolumeTraded=1, OrderSysID="  88")])
    exchange.load_trades(USER, [dict(InstrumentID="m2601", OrderRef="41", TradeID="  99",
                                     OrderSysID="  88", Volume=1, Price=2800.0)])
    api, spi = make_trader(topic=td.THOST_TERT_RESTART)
    assert login(api, spi)["MaxOrderRef"] == "41"
    replayed = returns(spi, 2)
    assert [(e[0], e[1][0]["OrderSysID"]) for e in replayed] == [
        ("OnRtnOrder", "  88"), ("OnRtnTrade", "  88")]
    # A new order of this session is numbered on from the loaded ones.
    api.ReqOrderInsert(order("", instrument="m2601", exchange="DCE", price=2700.0), 1)
    assert next_event(spi, "OnRtnOrder")[1][0]["OrderRef"] == "42"


def test_option_premium_and_margin(exchange, trader):
    api, spi = trader
    exchange.load_instruments([dict(InstrumentID="m2601-C-3000", ExchangeID="DCE",
                                    ProductID="m_o", ProductClass="2", OptionsType="1",
                                    VolumeMultiple=10, PriceTick=0.5)])
    exchange.load_option_trade_costs([dict(InstrumentID="m_o", FixedMargin=1500.0)])
    exchange.load_option_commission_rates([dict(InstrumentID="m_o", OpenRatioByVolume=2.0,
                                                CloseRatioByVolume=2.0)])
    exchange.fill_next_order()
    api.ReqOrderInsert(order(1, instrument="m2601-C-3000", exchange="DCE", price=50.0,
                             volume=2), 1)
    returns(spi, 4)
    funds = as_dict(exchange.funds(USER))
    assert (funds["CashIn"], funds["CurrMargin"], funds["Commission"]) == (-1000.0, 0.0, 4.0)
    exchange.fill_next_order()
    api.ReqOrderInsert(order(2, instrument="m2601-C-3000", exchange="DCE", price=60.0,
                             direction="1", volume=3), 2)
    returns(spi, 4)
    funds = as_dict(exchange.funds(USER))
    assert funds["CashIn"] == pytest.approx(-1000.0 + 1800.0)
    assert funds["CurrMargin"] == pytest.approx(3 * 1500.0)
    assert funds["Balance"] == pytest.approx(1_000_000 + 800.0 - 10.0)


def test_a_directed_fill_waits_for_an_order_that_passes_the_checks(quoted, trader):
    api, spi = trader
    quoted.fill_next_order(price=3000.0)
    api.ReqOrderInsert(order(1, instrument="zz999"), 1)
    assert next_event(spi, "OnRspOrderInsert")[1][1]["ErrorID"] == 16
    next_event(spi, "OnErrRtnOrderInsert")
    api.ReqOrderInsert(order(2, price=3100.0), 2)
    assert statuses(returns(spi, 4))[2:] == [("0", 1), ("trade", 1, 3000.0)]


@pytest.mark.parametrize("instrument, exchange_id, first_open, first_left", [
    ("m2601", "DCE", 3, 2),  # Dalian counts the open lots in time order too
    ("rb2601", "SHFE", 0, 0),
])
def test_time_first_volume_of_opened_and_closed_details(exchange, trader, instrument,
                                                        exchange_id, first_open, first_left):
    api, spi = trader
    exchange.publish(tick(instrument, bid=2999.0, ask=3001.0, bid_volume=5, ask_volume=5))
    api.ReqOrderInsert(order(1, volume=3, price=3001.0, instrument=instrument,
                             exchange=exchange_id), 1)
    returns(spi, 4)
    (detail,) = map(as_dict, exchange.position_details(USER))
    assert (detail["Volume"], detail["TimeFirstVolume"]) == (3, first_open)
    api.ReqOrderInsert(order(2, direction="1", offset="3", price=2999.0, instrument=instrument,
                             exchange=exchange_id), 2)
    returns(spi, 4)
    (detail,) = map(as_dict, exchange.position_details(USER))
    assert (detail["Volume"], detail["TimeFirstVolume"]) == (2, first_left)


@pytest.mark.parametrize("instrument, exchange_id, offset, closed", [
    # Outside Shanghai any close takes the oldest lots, whatever order the account lists them in.
    ("m2601", "DCE", "1", "      105"),
    ("m2601", "DCE", "3", "      105"),
    # Shanghai: a plain close takes the earlier lots, the oldest of them first.
    ("rb2601", "SHFE", "1", "      105"),
    ("rb2601", "SHFE", "3", "      207"),
])
def test_a_close_takes_the_oldest_lots_first(exchange, trader, instrument, exchange_id, offset,
                                             closed):
    api, spi = trader
    held = [("      207", DAY), ("      208", DAY), ("      106", "20261202"),
            ("      105", "20261201")]
    exchange.load_position_details(USER, [
        dict(InstrumentID=instrument, ExchangeID=exchange_id, Direction="0", OpenDate=day,
             TradeID=trade_id, Volume=1, OpenPrice=3000.0, TradeType="0", HedgeFlag="1",
             LastSettlementPrice=3000.0) for trade_id, day in held])
    exchange.publish(tick(instrument, bid=2999.0, ask=3001.0, bid_volume=5, ask_volume=5))
    api.ReqOrderInsert(order(1, direction="1", offset=offset, price=2999.0, instrument=instrument,
                             exchange=exchange_id), 1)
    assert statuses(returns(spi, 4))[2:] == [("0", 1), ("trade", 1, 2999.0)]
    left = {d["TradeID"]: d["Volume"] for d in map(as_dict, exchange.position_details(USER))}
    assert left == {trade_id: int(trade_id != closed) for trade_id, _ in held}


@pytest.mark.parametrize("instrument, exchange_id, offset", [
    ("m2601", "DCE", "1"), ("rb2601", "SHFE", "3")])
def test_same_day_lots_close_in_the_number_order_of_their_trade_ids(exchange, trader, instrument,
                                                                    exchange_id, offset):
    api, spi = trader
    # Loaded in text order: "10" < "100" < "9".
    exchange.load_position_details(USER, [
        dict(InstrumentID=instrument, ExchangeID=exchange_id, Direction="0", OpenDate=DAY,
             TradeID=trade_id, Volume=1, OpenPrice=3000.0, TradeType="0", HedgeFlag="1",
             LastSettlementPrice=3000.0) for trade_id in ("10", "100", "9")])
    exchange.publish(tick(instrument, bid=2999.0, ask=3001.0, bid_volume=5, ask_volume=5))
    api.ReqOrderInsert(order(1, direction="1", offset=offset, volume=2, price=2999.0,
                             instrument=instrument, exchange=exchange_id), 1)
    assert statuses(returns(spi, 4))[2:] == [("0", 2), ("trade", 2, 2999.0)]
    left = {d["TradeID"]: d["Volume"] for d in map(as_dict, exchange.position_details(USER))}
    assert left == {"9": 0, "10": 0, "100": 1}

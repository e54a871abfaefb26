"""The money operations of a live session over the books its start-up loaded: trade commission,
frozen margin and margin in use, frozen commission, frozen close volumes and the order-risk
counters, called directly and served through Reqqueue."""

import pytest

from velmora.demo import account

from live_session import USER

# The day's orders and their trades, as the demo account writes them: ref, sys id, instrument,
# exchange, direction, offset, price, volume, traded, status, fills
ORDERS = [
    ("1", "9001", "m2601", "DCE", "0", "0", 3000.0, 2, 2, "0", [("1", 2, 3000.0, "09:00:00")]),
    ("2", "9002", "m2601", "DCE", "1", "1", 3010.0, 1, 1, "0", [("2", 1, 3010.0, "09:10:00")]),
    ("3", "9003", "m2601", "DCE", "0", "0", 3000.0, 3, 0, "3", []),
    ("4", "9004", "m2601", "DCE", "1", "1", 3050.0, 1, 0, "3", []),
    ("5", "9005", "rb2601", "SHFE", "0", "0", 3500.0, 1, 1, "0", [("3", 1, 3500.0, "09:20:00")]),
]
M_COMMISSION = dict(OpenRatioByVolume=1.0, CloseRatioByVolume=3.0, CloseTodayRatioByVolume=6.0)
RB_COMMISSION = dict(OpenRatioByVolume=0.125)


@pytest.fixture
def booked(exchange, start):
    """start(): a session whose start-up loaded the day's orders and trades."""
    exchange.load_orders(USER, account.orders(ORDERS))
    exchange.load_trades(USER, account.trades(ORDERS))
    return start


def rates(exchange):
    exchange.load_commission_rates([dict(InstrumentID="m", **M_COMMISSION),
                                    dict(InstrumentID="rb", **RB_COMMISSION)])
    exchange.load_margin_rates([dict(InstrumentID="m", LongMarginRatioByMoney=0.125,
                                     ShortMarginRatioByMoney=0.125)])


def test_trade_commission_asks_the_rates_only_with_block(booked, exchange):
    api = booked()
    rates(exchange)
    assert api.get_trade_commission() == 0.0  # block False: nothing cached, nothing asked
    # m2601: open 2 x 1, close of 1 today's contract 6; rb2601: 0.125, half to even
    assert api.get_trade_commission(block=True) == 8.12
    assert api.get_trade_commission("m2601", "2") == 6.0
    assert api.get_trade_commission("rb2601") == 0.12
    assert api.get_trade_commission("m2601", "3") == 0.0
    assert api.get_trade_commission(TradeID="1") == 2.0


def test_frozen_amounts_and_volumes_of_the_working_orders(booked, exchange):
    rates(exchange)
    api = booked()  # the start-up queries cached the rates
    # the buy open of 3 at 3000: 3 x 3000 x 10 x 0.125
    assert api.get_frozen_margin() == api.get_frozen_margin("m2601") == 11250.0
    assert api.get_frozen_margin("rb2601") == 0.0
    # open 3 x 1, DCE close 1 x the larger close rate 6
    assert api.get_frozen_commission(block=True) == 9.0
    assert api.get_frozen_pos("m2601") == dict(short_frozen_today=0, long_frozen_today=1,
                                               short_frozen_his=0, long_frozen_his=0)
    assert api.get_pos_margin() == sum(p["UseMargin"] for p in api._PositionDict.values())


def test_order_risk_counts_the_instruments_orders_and_trades(booked):
    api = booked()
    risk = api.get_order_risk("m2601")
    assert list(risk) == ["cancel_count", "open_volume", "order_count", "self_trade_count",
                          "order_exe", "otr", "repeat", "repeat_open", "repeat_close"]
    assert risk == dict(cancel_count=0, open_volume=2, order_count=4, self_trade_count=0,
                        order_exe=4, otr=1.0, repeat=0, repeat_open=0, repeat_close=0)


def test_calculate_trade_commission_prices_one_side_of_given_trades(api):
    trades_of = {f"t{i}": dict(InstrumentID="m2601", ExchangeID="DCE", TradeID=tid,
                               Direction=d, OffsetFlag=off, Volume=v, Price=1.0,
                               TradeDate=account.TRADING_DAY, TradeTime=t)
                 for i, (tid, d, off, v, t) in enumerate([("101", "1", "1", 2, "09:00:00"),
                                                          ("102", "0", "0", 3, "09:10:00"),
                                                          ("103", "1", "1", 3, "09:20:00")])}
    m = dict(CloseRatioByMoney=0, CloseRatioByVolume=3, CloseTodayRatioByMoney=0,
             CloseTodayRatioByVolume=6)
    calc = api._calculate_trade_commission
    assert calc(trades_of, "0", "0", "", 10, m) == 18.0
    assert calc(trades_of, "0", "0", "103", 10, m) == 12.0
    assert calc(trades_of, "0", "0", "101", 10, m) == 6.0
    assert calc(trades_of, "1", "0", "103", 10, m) == 0


# Each request name the dispatcher serves, its keys, and what the operation answers for them.
SERVED = [
    ({"reqfuncname": "get_symbol_commission", "InstrumentID": "m2601"},
     dict(OpenRatioByMoney=0.0, OpenRatioByVolume=1.0, CloseRatioByMoney=0.0,
          CloseRatioByVolume=3.0, CloseTodayRatioByMoney=0.0, CloseTodayRatioByVolume=6.0)),
    ({"reqfuncname": "get_symbol_marginrate", "InstrumentID": "m2601"},
     dict(LongMarginRatioByMoney=0.125, ShortMarginRatioByMoney=0.125,
          LongMarginRatioByVolume=0.0, ShortMarginRatioByVolume=0.0, LongMarginRatio=0.08,
          ShortMarginRatio=0.09)),
    ({"reqfuncname": "get_option_commission", "InstrumentID": "m2601-C-3000"},
     dict.fromkeys(["OpenRatioByMoney", "OpenRatioByVolume", "CloseRatioByMoney",
                    "CloseRatioByVolume", "CloseTodayRatioByMoney", "CloseTodayRatioByVolume",
                    "StrikeRatioByMoney", "StrikeRatioByVolume"], 0)),
    ({"reqfuncname": "get_option_marginrate", "InstrumentID": "m2601-C-3000", "InputPrice": 10.0,
      "UnderlyingPrice": 0, "HedgeFlag": "1"},
     dict.fromkeys(["FixedMargin", "MiniMargin", "Royalty", "ExchFixedMargin", "ExchMiniMargin",
                    "LongMarginRatioByMoney", "ShortMarginRatioByMoney",
                    "LongMarginRatioByVolume", "ShortMarginRatioByVolume", "LongMarginRatio",
                    "ShortMarginRatio"], 0)),
    ({"reqfuncname": "get_option_magin", "InstrumentID": "m2601-C-3000", "InputPrice": 10.0,
      "UnderlyingPrice": 0, "HedgeFlag": "1"}, 100.0),
    ({"reqfuncname": "get_trade_commission", "InstrumentID": "m2601", "TradeID": ""}, 8.0),
    ({"reqfuncname": "get_frozen_margin", "InstrumentID": ""}, 11250.0),
    ({"reqfuncname": "get_frozen_pos", "InstrumentID": "m2601"},
     dict(short_frozen_today=0, long_frozen_today=1, short_frozen_his=0, long_frozen_his=0)),
    ({"reqfuncname": "get_order_risk", "InstrumentID": "rb2601"},
     dict(cancel_count=0, open_volume=1, order_count=1, self_trade_count=0, order_exe=1,
          otr=0.0, repeat=0, repeat_open=0, repeat_close=0)),
]


@pytest.mark.parametrize("request_, expected", SERVED, ids=[r["reqfuncname"] for r, _ in SERVED])
def test_served_through_reqqueue_with_block(booked, exchange, request_, expected):
    api = booked()
    rates(exchange)  # after start-up: served only because the dispatcher passes block=True
    api._Reqqueue.put(dict(request_, ReqID=7))
    assert api._Notify["ans_queue"].get(timeout=10.0) == {7: expected, "return": True}

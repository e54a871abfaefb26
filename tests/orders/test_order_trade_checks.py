"""Self-trade, the legs of an order, the CZCE leg rule and the price of a leg's costs."""

import pytest

from order_records import NAN, instrument, quote, request
from velmora.libs._coretest import orders

SELF_BID = " -报单:买一价100.0存在未成交的挂单,未成交数量{},有自成交可能,报单参数:REQ\n"
SELF_ASK = " -报单:卖一价101.0存在未成交的挂单,未成交数量{},有自成交可能,报单参数:REQ\n"


def own(Direction, LimitPrice, VolumeTotal=3, OrderStatus="3", InstrumentID="m2601"):
    return dict(InstrumentID=InstrumentID, Direction=Direction, LimitPrice=LimitPrice,
                VolumeTotal=VolumeTotal, OrderStatus=OrderStatus)


BUY, SELL = "0", "1"


@pytest.mark.parametrize("req, book, message", [
    (request("Sell", LimitPrice=100.0), [own(BUY, 100.0, 4)], SELF_BID.format(4)),
    (request("Sell", LimitPrice=99.0), [own(BUY, 100.0)], SELF_BID.format(3)),
    (request("Sell", LimitPrice=101.0), [own(BUY, 100.0)], None),
    (request("Sell", LimitPrice=98.0), [own(BUY, 99.0)], None),        # behind the best bid
    (request("Buy", LimitPrice=102.0), [own(SELL, 101.0, 7)], SELF_ASK.format(7)),
    (request("Buy", LimitPrice=100.5), [own(SELL, 101.0)], None),
    # Only alive orders of the same instrument and the other side count; the first match decides.
    (request("Sell", LimitPrice=100.0), [own(BUY, 100.0, OrderStatus="5"),
                                         own(BUY, 100.0, InstrumentID="m2605"),
                                         own(SELL, 100.0), own(BUY, 100.0, 2, "a"),
                                         own(BUY, 100.0, 9)], SELF_BID.format(2)),
])
def test_self_trade(req, book, message):
    assert orders.check_self_trade(req, book, quote(bid=100.0, ask=101.0)) == message


def test_legs_of_an_order():
    assert orders.order_legs(request(), instrument()) == ["m2601"]
    spread = request(InstrumentID="SP m2601&m2605")
    assert orders.order_legs(spread, instrument(ProductClass="3")) == ["m2601", "m2605"]
    # A spread id without a combination record trades as one instrument.
    assert orders.order_legs(spread, instrument()) == ["SP m2601&m2605"]
    assert orders.order_legs(request(InstrumentID="SP a&b&c"), instrument(ProductClass="3")) is None


CZCE = " -报单:CZCE的组合合约子合约SR601双边无报价或停板不允许报单,报单参数:REQ\n"


@pytest.mark.parametrize("exchange, ask, bid, message", [
    ("CZCE", 10.0, 9.0, None),
    ("CZCE", 10.0, 10.0, CZCE),
    ("CZCE", 20.0, 9.0, None),       # ask at the upper limit
    ("CZCE", 10.0, NAN, CZCE),
    ("DCE", 10.0, NAN, None),         # the rule is CZCE's only
])
def test_czce_leg_rule(exchange, ask, bid, message):
    req = request(InstrumentID="SPD SR601&SR605")
    q = quote(ask=ask, bid=bid, upper=20.0, lower=5.0)
    assert orders.check_czce_leg(req, exchange, "SR601", q) == message


NO_PRICE = " -报单:m2601无可用行情价格,不能计算下单保证金,报单参数:REQ\n"


@pytest.mark.parametrize("req, q, price, message", [
    (request(LimitPrice=3450.0), None, 3450.0, None),               # own price, no quote read
    (request(LimitPrice=None), quote(last=3500.0), 3500.0, None),
    (request(LimitPrice=None), quote(last=3900.0), 3490.0, None),   # above the limit
    (request(LimitPrice=None), quote(last=NAN), 3490.0, None),
    (request(LimitPrice=3.0, InstrumentID="SP m2601&m2605"), quote(last=3500.0), 3500.0, None),
    (request(LimitPrice=None), None, None,
     " -报单:m2601无行情,不能报单,报单参数:REQ\n"),
    (request(LimitPrice=None), quote(last=NAN, pre_settle=NAN), None, NO_PRICE),
])
def test_leg_cost_price(req, q, price, message):
    got_price, got_message = orders.leg_cost_price(req, "m2601", q)
    assert got_message == message
    if price is not None:
        assert got_price == price

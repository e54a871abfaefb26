"""The funds check of an opening leg and the closable volume of a closing leg."""

import pytest

from order_records import NAN, instrument, request
from velmora.libs._coretest import orders


def account(Balance=100000.0, PositionProfit=0.0, CurrMargin=0.0, FrozenMargin=0.0,
            FrozenCommission=0.0, FrozenCash=0.0, DeliveryMargin=0.0):
    return dict(Balance=Balance, PositionProfit=PositionProfit, CurrMargin=CurrMargin,
                FrozenMargin=FrozenMargin, FrozenCommission=FrozenCommission,
                FrozenCash=FrozenCash, DeliveryMargin=DeliveryMargin)


@pytest.mark.parametrize("acc, margins, commissions, expected", [
    (account(PositionProfit=-500.0), 0.0, 0.0, 100000.0),
    (account(PositionProfit=500.0), 0.0, 0.0, 99500.0),
    (account(FrozenMargin=1000.0), 1200.0, 0.0, 98800.0),
    (account(FrozenMargin=1300.0), 1200.0, 0.0, 98700.0),
    (account(FrozenCommission=5.0, CurrMargin=10.0, FrozenCash=1.0, DeliveryMargin=4.0), 0.0,
     3.0, 99980.0),
])
def test_available_funds(acc, margins, commissions, expected):
    assert orders.available_funds(acc, margins, commissions) == expected


def test_available_funds_without_a_funds_record_is_nan():
    assert orders.available_funds(None, 0.0, 0.0) != orders.available_funds(None, 0.0, 0.0)


RATES = dict(OpenRatioByMoney=0.0001, OpenRatioByVolume=0.0)
POSITION = dict(margin_rate_long=0.1, margin_volume_long=0.0, margin_rate_short=0.2,
                margin_volume_short=5.0)


@pytest.mark.parametrize("req, price, ins, rates, cost, expected", [
    (request("Buy", Volume=2), 3500.0, instrument(), RATES, {}, 7007.0),
    (request("Sell", Volume=1), 3500.0, instrument(), RATES, {}, 3.5 + 7000.0 + 5.0),
    (request("Buy"), 50.0, instrument(VolumeMultiple=100, OptionsType="1"),
     dict(OpenRatioByMoney=0.0, OpenRatioByVolume=5.0), {}, 5005.0),
    (request("Sell"), 50.0, instrument(VolumeMultiple=100, OptionsType="2"),
     dict(OpenRatioByMoney=0.0, OpenRatioByVolume=0.0),
     dict(FixedMargin=3000.0, MiniMargin=4000.0), 8000.0),
])
def test_leg_need(req, price, ins, rates, cost, expected):
    assert orders.leg_need(req, price, ins, rates, POSITION, cost) == pytest.approx(expected)


FUNDS = " -报单:可用资金不足,可用资金:{},下单保证金/权利金{},下单参数:REQ\n"


@pytest.mark.parametrize("need, available, message", [
    (7007.0, 7007.0, None),
    (7007.0, 7000.0, FUNDS.format("7000.0", "7007.0")),
    (7007.0, NAN, FUNDS.format("nan", "7007.0")),     # NaN funds let nothing through
    (NAN, 7000.0, FUNDS.format("7000.0", "nan")),
])
def test_funds_check(need, available, message):
    assert orders.check_funds(need, available) == message


def position(long=0, long_today=0, short=0, short_today=0, long_frozen_today=0,
             long_frozen_his=0, short_frozen_today=0, short_frozen_his=0):
    return dict(pos_long=long, pos_long_today=long_today, pos_long_his=long - long_today,
                pos_short=short, pos_short_today=short_today, pos_short_his=short - short_today,
                long_frozen_today=long_frozen_today, long_frozen_his=long_frozen_his,
                short_frozen_today=short_frozen_today, short_frozen_his=short_frozen_his)


def refused(leg, text, available):
    return f" -报单:{leg}{text}{available},报单参数:REQ\n"


@pytest.mark.parametrize("exchange, direction, offset, volume, pos, message", [
    ("SHFE", "Buy", "Close", 3, position(short=3), None),
    ("SHFE", "Buy", "Close", 4, position(short=3),
     refused("x", "空头平昨仓数量超过可用昨持仓量,可用:", 3)),
    ("SHFE", "Sell", "Close", 1, position(long=2, long_today=2),
     refused("x", "多头平昨仓数量超过可用昨持仓量,可用:", 0)),
    ("SHFE", "Sell", "CloseToday", 2, position(long=2, long_today=2), None),
    ("INE", "Sell", "CloseToday", 2, position(long=2, long_today=2, long_frozen_today=1),
     refused("x", "多头平今仓数量超过可用今持仓量,可用:", 1)),
    ("INE", "Buy", "CloseToday", 1, position(short=5, short_today=0),
     refused("x", "空头平今仓数量超过可用今持仓量,可用:", 0)),
    ("INE", "Buy", "Close", 2, position(short=5, short_today=1, short_frozen_his=2), None),
    ("DCE", "Sell", "Close", 2, position(long=5, long_frozen_today=3), None),
    ("DCE", "Sell", "CloseToday", 3, position(long=5, long_frozen_today=3),
     refused("x", "多头平仓数量超过可用持仓量,可用:", 2)),
    ("CZCE", "Buy", "Close", 1, position(short=1, short_frozen_today=2),
     refused("x", "空头平仓数量超过可用持仓量,可用:", -1)),
])
def test_closable_volume(exchange, direction, offset, volume, pos, message):
    req = request(direction, offset, volume, ExchangeID=exchange, InstrumentID="x")
    assert orders.check_closable(req, "x", exchange, direction, pos) == message


def test_spread_legs_close_opposite_sides():
    buy = request("Buy", "Close", InstrumentID="SP a&b")
    assert [orders.leg_direction(buy, leg, "a") for leg in ("a", "b")] == ["Buy", "Sell"]
    sell = request("Sell", "Close", InstrumentID="SP a&b")
    assert [orders.leg_direction(sell, leg, "a") for leg in ("a", "b")] == ["Sell", "Buy"]
    # A spread whose legs are one id trades it in the order's direction both times.
    assert orders.leg_direction(buy, "a", "a") == "Buy"
    assert orders.leg_direction(request("Sell", "Close"), "m2601", "") == "Sell"
    # The first leg of a bought spread closes its short side, the second its long side.
    pos = position(long=1, short=1)
    assert orders.check_closable(buy, "b", "DCE", "Sell", pos) is None
    assert orders.check_closable(dict(buy, Volume=2), "a", "DCE", "Buy", pos) == refused(
        "a", "空头平仓数量超过可用持仓量,可用:", 1)


@pytest.mark.parametrize("InstrumentID, leg_one_type, opposite", [
    ("SP m2601&m2605", "", True),
    ("SPC a2601&m2601", "", True),
    ("STD m2601-C-3000&m2601-P-3000", "1", False),
    ("STG m2601-C-3100&m2601-P-2900", "1", False),
    ("BFO m2601-C-3000&m2601-C-3100", "1", True),
    ("BFO m2601-P-3000&m2601-P-2900", "2", False),
    ("PRT m2601-P-3000&m2601-P-2900", "2", False),
    ("PRT m2601-C-3000&m2601-C-3100", None, True),  # no record of leg one
])
def test_strategy_decides_the_second_legs_direction(InstrumentID, leg_one_type, opposite):
    leg_one = None if leg_one_type is None else instrument(OptionsType=leg_one_type)
    assert orders.leg_two_opposite(InstrumentID, leg_one) is opposite
    # A straddle bought to close buys back both legs: it closes their short sides.
    req = request("Buy", "Close", InstrumentID=InstrumentID)
    legs = InstrumentID.split(" ")[1].split("&")
    assert [orders.leg_direction(req, leg, legs[0], opposite) for leg in legs] == (
        ["Buy", "Sell"] if opposite else ["Buy", "Buy"])

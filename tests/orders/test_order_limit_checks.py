"""The checks against the instrument's limits and the quote: parameters, limit orders, market
orders; each refusal as its message, the request shown as REQ."""

import sys

import pytest

from order_records import NAN, instrument, quote, request
from velmora.libs._coretest import orders

UNSET = sys.float_info.max  # what CTP sends for a price it does not have
INF = float("inf")


def test_unknown_instrument_shows_the_id_and_no_request():
    assert orders.unknown_instrument("zz9999") == " -报单失败,不支持的合约zz9999\n"


PARAMS = (" -报单失败,输入参数不合法,价格:{price},数量:{volume},最小限价单数量:1,"
          "最大限价单数量:500,最小市价单数量:1, 最大市价单数量:100, ,跌停价:3200.0,涨停价:3800.0,"
          "价格最小跳:1.0,交易方向:{direction},开平:{offset},合约交易所:DCE")


@pytest.mark.parametrize("changes, shown", [
    (dict(LimitPrice=NAN), dict(price="nan")),
    (dict(Volume=1.0), dict(volume="1.0")),
    (dict(Direction="Long"), dict(direction="Long")),
    (dict(Offset="CloseYesterday"), dict(offset="CloseYesterday")),
    (dict(ExchangeID="SHFE"), {}),              # the message names the instrument's exchange
    (dict(LimitPrice=None, Offset="Shut"), dict(price="None", offset="Shut")),
])
def test_parameter_check_refusals(changes, shown):
    values = dict(price="3500.0", volume="1", direction="Buy", offset="Open") | shown
    message = orders.check_parameters(request(**changes), instrument(), quote())
    assert message == PARAMS.format(**values)  # no line end, no request


@pytest.mark.parametrize("changes", [{}, dict(Volume=True), dict(LimitPrice=None),
                                     dict(Offset="CloseToday", Direction="Sell")])
def test_parameter_check_passes(changes):
    assert orders.check_parameters(request(**changes), instrument(), quote()) is None


@pytest.mark.parametrize("req, ins, q, reason", [
    (request(Volume=501), instrument(), quote(),
     ":报单数量超过限价单最大下单量,限价单最大下单量:500"),
    (request(Volume=0), instrument(), quote(),
     ":报单数量小于限价单最小下单量,限价单最小下单量:1"),
    (request(Volume=0), instrument(MinLimit=0), quote(), ":输入价格或下单数量错误"),
    (request(LimitPrice=0.0), instrument(), quote(),
     ":报单价格超过停板价范围,涨停价:3800.0,跌停价:3200.0"),
    (request(LimitPrice=3801.0), instrument(), quote(),
     ":报单价格超过停板价范围,涨停价:3800.0,跌停价:3200.0"),
    # Equal limits take exactly that price: one below is refused.
    (request(LimitPrice=3499.0), instrument(), quote(upper=3500.0, lower=3500.0),
     ":报单价格超过停板价范围,涨停价:3500.0,跌停价:3500.0"),
    (request(LimitPrice=3500.5), instrument(), quote(),
     ":报单价格不是最小变动价位整数倍,最小变动价位:1.0"),
    (request(LimitPrice=3500.0), instrument(PriceTick=0.0), quote(),
     ":报单价格不是最小变动价位整数倍,最小变动价位:0.0"),
    (request(LimitPrice=3500.0), instrument(PriceTick=NAN), quote(),
     ":报单价格不是最小变动价位整数倍,最小变动价位:nan"),
    (request(LimitPrice=3700.0), instrument(), quote(band_lower=3400.0, band_upper=3600.0),
     ":报单价格超过上下带价范围,上带价:3600.0,下带价:3400.0"),
    (request(LimitPrice=3500.0), instrument(), quote(band_lower=3600.0, band_upper=3400.0),
     ":报单价格超过上下带价范围,上带价:3400.0,下带价:3600.0"),
    # The one limit a quote carries still bounds its side.
    (request(LimitPrice=3801.0), instrument(), quote(upper=3800.0, lower=UNSET),
     ":报单价格超过停板价范围,涨停价:3800.0,跌停价:1.7976931348623157e+308"),
    (request(LimitPrice=3199.0), instrument(), quote(upper=NAN, lower=3200.0),
     ":报单价格超过停板价范围,涨停价:nan,跌停价:3200.0"),
    (request(LimitPrice=3700.0), instrument(),
     quote(upper=UNSET, lower=UNSET, band_lower=3400.0, band_upper=3600.0),
     ":报单价格超过上下带价范围,上带价:3600.0,下带价:3400.0"),
])
def test_limit_order_refusals(req, ins, q, reason):
    assert orders.check_limit_order(req, ins, q) == " -报单" + reason + ",报单参数:REQ\n"


@pytest.mark.parametrize("req, ins, q", [
    (request(LimitPrice=3800.0, Volume=500), instrument(), quote()),
    (request(LimitPrice=3500.0), instrument(), quote(upper=3500.0, lower=3500.0)),
    # Limits the quote does not carry (CTP's largest double, or no number) bound nothing.
    (request(LimitPrice=3500.0), instrument(), quote(upper=UNSET, lower=UNSET)),
    (request(LimitPrice=3500.0), instrument(), quote(upper=INF, lower=INF)),
    (request(LimitPrice=3500.0), instrument(), quote(upper=NAN, lower=NAN)),
    (request(LimitPrice=3800.0), instrument(), quote(upper=3800.0, lower=UNSET)),
    (request(LimitPrice=3600.0), instrument(),
     quote(upper=UNSET, lower=UNSET, band_lower=3400.0, band_upper=3600.0)),
    (request(LimitPrice=0.3), instrument(PriceTick=0.1), quote(upper=1.0, lower=0.1)),
    (request(LimitPrice=3600.0), instrument(), quote(band_lower=3400.0, band_upper=3600.0)),
    (request(LimitPrice=3700.0), instrument(), quote(band_lower=5.0, band_upper=5.0)),
])
def test_limit_order_passes(req, ins, q):
    assert orders.check_limit_order(req, ins, q) is None


@pytest.mark.parametrize("req, ins, message", [
    (request(LimitPrice=None, Volume=1000), instrument(ProductClass="3"),
     " -组合合约不支持市价单,报单参数:REQ\n"),
    (request(LimitPrice=None, Volume=101), instrument(),
     " -报单:报单数量超过市价单最大下单量,市价单最大下单量:100,报单参数:REQ\n"),
    (request(LimitPrice=None, Volume=1), instrument(MinMarket=2),
     " -报单:报单数量小于市价单最小下单量,市价单最小下单量:2,报单参数:REQ\n"),
    (request(LimitPrice=None, Volume=100), instrument(), None),
    (request(LimitPrice=None, Volume=2), instrument(MinMarket=2), None),
])
def test_market_order_checks(req, ins, message):
    assert orders.check_market_order(req, ins) == message

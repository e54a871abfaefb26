"""The two price tests as users call them on a session: the tick of the quote's instrument comes
from its instrument table."""

import decimal

import pytest

from quotes_helpers import Desk, instrument


def quote(InstrumentID="m2601"):
    return dict(InstrumentID=InstrumentID, UpperLimitPrice=3800.0, LowerLimitPrice=3200.0,
                BidPrice1=3499.0, AskPrice1=3500.0, BandingUpperPrice=0.0, BandingLowerPrice=0.0)


@pytest.fixture
def api(session, exchange):
    return Desk(session, exchange, instruments=[instrument("m2601", "DCE", "m", tick=1.0),
                                                instrument("c2601", "DCE", "c", tick=0.5)]).api


def test_is_multiple_of_decimal_on_the_session(api):
    assert api.is_multiple_of_decimal(0.3, 0.1) is True
    assert api.is_multiple_of_decimal(0.1 + 0.2, 0.1) is False
    with pytest.raises(decimal.InvalidOperation):
        api.is_multiple_of_decimal(100, 0)


def test_check_price_reads_the_instruments_tick(api):
    assert api.check_price(quote(), 3500) is True
    assert api.check_price(quote(), 3500.5) is False
    assert api.check_price(quote(InstrumentID="c2601"), 3500.5) is True
    assert api.check_price(quote(), "3500") is False
    assert api.check_price(quote()) is True                       # bid below ask, inside limits
    with pytest.raises(KeyError):
        api.check_price(quote(InstrumentID="zz9999"), "x")        # the lookup comes first


def without(key, **changes):
    q = dict(quote(), **changes)
    del q[key]
    return q


@pytest.mark.parametrize("q, price, missing", [
    ({"InstrumentID": "m2601"}, None, "BidPrice1"),
    (without("UpperLimitPrice"), None, "UpperLimitPrice"),
    (without("AskPrice1"), None, "AskPrice1"),              # the bid is not at the upper limit
    (without("LowerLimitPrice"), None, "LowerLimitPrice"),
    (without("InstrumentID"), 3500.0, "InstrumentID"),
    (without("LowerLimitPrice"), 3500.0, "LowerLimitPrice"),
    (without("UpperLimitPrice"), 3500.0, "UpperLimitPrice"),
    (without("BandingUpperPrice"), 3500.0, "BandingUpperPrice"),
])
def test_a_field_the_test_reaches_and_the_quote_lacks_raises(api, q, price, missing):
    with pytest.raises(KeyError) as err:
        api.check_price(q, price)
    assert err.value.args == (missing,)


@pytest.mark.parametrize("q, price, expected", [
    (without("AskPrice1", BidPrice1=3800.0), None, True),    # the bid at the upper limit decides
    (without("UpperLimitPrice"), 3100.0, False),               # below the lower limit
    (without("BandingLowerPrice"), 3500.5, False),             # off the tick
])
def test_a_field_a_decided_test_never_reads_may_be_missing(api, q, price, expected):
    assert api.check_price(q, price) is expected

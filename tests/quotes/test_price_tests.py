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

"""The spread quote of two legs: each price leg one's less leg two's when each lies within its
own leg's limits, each volume the smaller of the two that trade against each other."""

import math

import pytest

from velmora.libs._coretest import quotes as hooks

from quotes_helpers import Desk

KEYS = ["LastPrice"] + [f"{k}{i}" for i in range(1, 6)
                        for k in ("AskPrice", "BidPrice", "AskVolume", "BidVolume")] + \
    ["LowerLimitPrice", "UpperLimitPrice"]


def leg(last=500.0, lower=450.0, upper=550.0, **kw):
    q = dict(LastPrice=last, LowerLimitPrice=lower, UpperLimitPrice=upper)
    for i in range(1, 6):
        q.update({f"AskPrice{i}": last + i, f"BidPrice{i}": last - i,
                  f"AskVolume{i}": 4, f"BidVolume{i}": 4})
    q.update(kw)
    return q


def same(a, b):
    return a == b or (isinstance(a, float) and math.isnan(a) and math.isnan(b))


NAN = float("nan")


@pytest.mark.parametrize("leg1, leg2, expected", [
    # Buying the spread takes leg one's ask and leg two's bid; the volume is the smaller one.
    (leg(AskPrice1=512.0, BidPrice1=510.0, AskVolume1=7, BidVolume1=3),
     leg(AskPrice1=490.0, BidPrice1=488.0, AskVolume1=2, BidVolume1=9),
     {"AskPrice1": 24.0, "BidPrice1": 20.0, "AskVolume1": 7, "BidVolume1": 2}),
    # A price on its own leg's limit is usable.
    (leg(AskPrice2=550.0), leg(BidPrice2=450.0), {"AskPrice2": 100.0}),
    # An empty level: no price, and the smaller volume, 0.
    (leg(AskPrice3=NAN, AskVolume3=0), leg(), {"AskPrice3": NAN, "AskVolume3": 0,
                                                "BidPrice3": 500.0 - 3 - (500.0 + 3)}),
    # Each leg is tested against its own limits, not the spread's band.
    (leg(), leg(BidPrice1=551.0), {"AskPrice1": NAN, "BidPrice1": 499.0 - 501.0}),
    (leg(AskPrice4=449.0), leg(), {"AskPrice4": NAN}),
    (leg(last=520.0), leg(last=NAN), {"LastPrice": NAN}),
    (leg(last=520.0), leg(last=495.0), {"LastPrice": 25.0}),
    (leg(), leg(lower=440.0, upper=540.0), {"LowerLimitPrice": -90.0, "UpperLimitPrice": 110.0}),
])
def test_spread_price(leg1, leg2, expected):
    sp = hooks.spread_price(leg1, leg2)
    assert list(sp) == KEYS
    for key, value in expected.items():
        assert same(sp[key], value), key


def test_the_operation_reads_any_mapping_and_names_a_missing_key(session, exchange):
    api = Desk(session, exchange).api
    sp = api.spread_price(leg(), leg(last=480.0))
    assert list(sp) == KEYS and sp["LastPrice"] == 20.0 and sp["AskVolume5"] == 4
    short = leg()
    del short["BidVolume4"]
    with pytest.raises(KeyError, match="BidVolume4"):
        api.spread_price(leg(), short)


@pytest.mark.parametrize("leg1, leg2, named, got", [
    # The legs' ids, as a request on the channel gives them.
    ("m2601", "m2605", "quote_leg1", "str"),
    (leg(), ["m2605"], "quote_leg2", "list"),
    (None, leg(), "quote_leg1", "NoneType"),
])
def test_a_leg_that_is_no_quote_record_is_refused_by_name(session, exchange, leg1, leg2, named,
                                                         got):
    api = Desk(session, exchange).api
    with pytest.raises(TypeError, match=rf"^{named} must be the leg's quote record \(a mapping "
                                        rf"such as _Quote holds\), got {got}$"):
        api.spread_price(leg1, leg2)

"""The exact tick test on decimal text and the two forms of the price check."""

import pytest

from order_records import NAN, quote
from velmora.libs._coretest import orders

INF = float("inf")


@pytest.mark.parametrize("dividend, divisor, expected", [
    (3500.2, 0.2, True), (3500.3, 0.2, False), (0.3, 0.1, True), (2.5e-05, 1e-05, False),
    (1e-05, 1e-05, True), (100, 5, True), (5, 0.5, True), (-0.4, 0.2, True),
    (0.1 + 0.2, 0.1, False), (NAN, 0.2, False), (1.0, NAN, False), (0.0, INF, True),
    (1.0, INF, False), (-0.0, 0.2, True), (0.1, 0.3, False), (1e+16, 1e-05, True),
    (3500.0, 7.0, True), (3501.0, 7.0, False), (12.34, 0.01, True), (12.345, 0.01, False),
])
def test_is_multiple_of_decimal(dividend, divisor, expected):
    assert orders.is_multiple_of_decimal(dividend, divisor) is expected


@pytest.mark.parametrize("dividend, divisor", [(100, 0), (0, 0), (INF, 1.0), (1e+30, 0.001)])
def test_is_multiple_of_decimal_invalid_operation(dividend, divisor):
    with pytest.raises(ValueError, match="invalid operation"):
        orders.is_multiple_of_decimal(dividend, divisor)


@pytest.mark.parametrize("q, tick, price, expected", [
    (quote(), 1.0, 3800.0, True),                              # at the upper limit
    (quote(), 1.0, 3200.0, True),                              # at the lower limit
    (quote(), 1.0, 3801.0, False),                             # a tick above it
    (quote(), 1.0, 3500.5, False),                             # off the tick
    (quote(), 1.0, 3500, True),                                # an integer price
    (quote(), 1.0, NAN, False),
    (quote(band_lower=3400.0, band_upper=3600.0), 1.0, 3700.0, False),
    (quote(band_lower=3400.0, band_upper=3600.0), 1.0, 3600.0, True),
    (quote(band_lower=0.0, band_upper=0.0), 1.0, 3700.0, True),  # no band
    (quote(), 0.0, 3500.0, False),                             # no usable tick, no exception
    (quote(), 1.0, INF, False),
])
def test_check_price_with_a_price(q, tick, price, expected):
    assert orders.check_price(q, tick, price) is expected


@pytest.mark.parametrize("bid, ask, upper, lower, expected", [
    (3599.0, 3600.0, 3800.0, 3200.0, True),
    (3600.0, 3600.0, 3800.0, 3200.0, False),   # bid equal to ask
    (3800.0, NAN, 3800.0, 3200.0, True),       # bid at the upper limit, no ask
    (NAN, 3200.0, 3800.0, 3200.0, True),       # ask at the lower limit, no bid
    (NAN, 3500.0, 3800.0, 3200.0, False),
    (3499.0, 3499.5, 3500.0, 3500.0, False),   # equal limits, neither at a limit
    (3500.0, NAN, 3500.0, 3500.0, True),
])
def test_check_price_as_market_prices(bid, ask, upper, lower, expected):
    q = quote(bid=bid, ask=ask, upper=upper, lower=lower)
    assert orders.check_price(q) is expected

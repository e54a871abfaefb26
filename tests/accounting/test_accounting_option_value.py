"""One option contract: the premium follows the price, the short margin is the larger of premium
plus the fixed part and the minimum."""

import math

import pytest

from accounting_helpers import acc, instrument


def test_premium_is_price_times_multiplier():
    assert acc.option_royalty(instrument(10), 12.5) == 125.0


@pytest.mark.parametrize("cost, expected", [
    (dict(FixedMargin=800, MiniMargin=600), 925.0),
    (dict(FixedMargin=800, MiniMargin=1000), 1000.0),
    (dict(FixedMargin=800, MiniMargin=925.0), 925.0),
    ({}, 125.0),  # no trade cost could be had: the premium alone
    (dict(FixedMargin=800, MiniMargin=600, Royalty=99999.0), 925.0),  # the broker's premium unused
])
def test_short_margin(cost, expected):
    assert acc.option_magin(instrument(10), 12.5, cost) == expected


def test_short_margin_with_nan_minimum_is_the_sum():
    got = acc.option_magin(instrument(10), 12.5, dict(FixedMargin=800, MiniMargin=math.nan))
    assert got == 925.0

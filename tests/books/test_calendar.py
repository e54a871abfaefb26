"""The calendar rules of the instrument book: cache freshness, days to expiry, tick decimals."""

from datetime import datetime

import pytest

from velmora.libs._coretest import books as rules


def at(text):
    return datetime.strptime(text, "%Y-%m-%d %H:%M:%S").timestamp()


@pytest.mark.parametrize("written, tested, stale", [
    ("2026-01-10 07:00:00", "2026-01-10 17:00:00", False),
    ("2026-01-10 07:00:00", "2026-01-10 18:30:00", True),   # 18:00 passed since
    ("2026-01-10 05:30:00", "2026-01-10 06:30:00", True),   # 06:00 passed since
    ("2026-01-09 19:00:00", "2026-01-10 05:00:00", False),  # no boundary of today passed
    ("2026-01-09 19:00:00", "2026-01-10 06:01:00", True),
    ("2026-01-09 17:00:00", "2026-01-10 05:00:00", False),  # yesterday's 18:00 does not count
    ("2026-01-10 18:00:00", "2026-01-10 18:30:00", False),  # strict: written at the boundary
    ("2026-01-09 18:30:00", "2026-01-10 18:29:59", True),   # 18:00 lies between
    ("2026-01-09 05:00:00", "2026-01-10 05:00:00", True),   # a whole day old
    ("2026-01-09 05:00:01", "2026-01-10 05:00:00", False),
    ("2026-01-11 09:00:00", "2026-01-10 09:00:00", False),  # written in the future
])
def test_cache_freshness(written, tested, stale):
    assert rules.cache_is_stale(at(written), at(tested)) is stale


@pytest.mark.parametrize("expire, rest, pre, last_day", [
    ("20260315", 64, 49, "20260228"),
    ("20260115", 5, -10, "20251231"),
    ("20260110", 0, -10, "20251231"),
    ("20260105", -5, -10, "20251231"),
    ("", 0, 0, ""),
    ("2026031", 0, 0, ""),   # not a date: counted as no expiry
    ("20260231", 0, 0, ""),
])
def test_days_to_expiry(expire, rest, pre, last_day):
    assert rules.expiry_of(expire, at("2026-01-10 21:30:00")) == (rest, pre, last_day)


@pytest.mark.parametrize("expire, rest, pre", [
    ("20260415", 35, 20),    # 35 days and 9.5 hours; the day before the month, 31 March
    ("20260311", 0, -11),    # 9.5 hours ahead
    ("20260310", -1, -11),   # 14.5 hours past
    ("", 0, 0),
])
def test_days_to_expiry_from_the_moment(expire, rest, pre):
    assert rules.expiry_of(expire, at("2026-03-10 14:30:00"), from_moment=True)[:2] == (rest, pre)


@pytest.mark.parametrize("tick, decs", [
    (1.0, 1), (0.2, 1), (0.05, 2), (0.0001, 4), (0.00001, 5), (1.5e-7, 8), (5.0, 1), (1e16, 0),
])
def test_price_decimals_follow_the_decimal_text_of_the_tick(tick, decs):
    assert rules.price_decimals(tick) == decs

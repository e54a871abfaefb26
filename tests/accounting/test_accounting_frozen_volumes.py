"""Contracts that working closing orders hold, by the side of the asked position they close and
by the age of the contracts."""

import pytest

from accounting_helpers import acc, order

ZERO = dict(short_frozen_today=0, long_frozen_today=0, short_frozen_his=0, long_frozen_his=0)


def frozen(orders, asked="x"):
    return acc.frozen_pos(orders, asked)


def closing(InstrumentID="x", Direction="0", CombOffsetFlag="1", VolumeTotal=1, **kw):
    return order(InstrumentID, Direction, CombOffsetFlag, VolumeTotal, **kw)


def test_empty_book_gives_all_four_keys_in_order():
    got = frozen([])
    assert got == ZERO and list(got) == list(ZERO)
    assert frozen([closing()], "") == ZERO


@pytest.mark.parametrize("asked, placed_on, side", [
    ("x", "x", "same"),
    ("x", "SP x&y", "same"),
    ("x", "SP y&x", "reversed"),
    ("SP x&y", "SP x&y", "same"),
    ("SP x&y", "x", "same"),
    ("SP x&y", "y", "reversed"),
    ("SP x&y", "SP x&z", "same"),
    ("SP x&y", "SP z&y", "same"),
    ("SP x&y", "SPD x&y", "same"),
    ("SP x&y", "SP y&x", "reversed"),
    ("SP x&y", "SP z&x", "reversed"),
    ("SP x&y", "SP y&z", "reversed"),
    ("x", "z", None),
    ("x", "SP y&z", None),
    ("x", "xy", None),
])
def test_orientation(asked, placed_on, side):
    # A buy close on the same orientation closes the asked short position.
    got = frozen([closing(placed_on, "0", VolumeTotal=2)], asked)
    key = {"same": "short_frozen_today", "reversed": "long_frozen_today", None: None}[side]
    assert got == (dict(ZERO, **{key: 2}) if key else ZERO)


@pytest.mark.parametrize("exchange, flag, age", [
    ("SHFE", "3", "today"), ("SHFE", "2", "today"), ("INE", "5", "today"), ("INE", "6", "today"),
    ("SHFE", "1", "his"), ("INE", "4", "his"),
    ("SHFE", "13", None),  # not a single code
    ("DCE", "1", "today"), ("DCE", "3", "today"), ("CZCE", "4", "today"),
])
@pytest.mark.parametrize("direction, side", [("0", "short"), ("1", "long")])
def test_age_by_exchange_and_flag(exchange, flag, age, direction, side):
    got = frozen([closing(Direction=direction, CombOffsetFlag=flag, VolumeTotal=3,
                          ExchangeID=exchange)])
    assert got == (dict(ZERO, **{f"{side}_frozen_{age}": 3}) if age else ZERO)


@pytest.mark.parametrize("o, expected", [
    (closing(CombOffsetFlag="0"), 0),
    *[(closing(OrderStatus=s), 0) for s in "0245"],
    (closing(OrderStatus="a", VolumeTotal=4), 4),
    (closing(OrderStatus="1", VolumeTotal=2, VolumeTotalOriginal=5), 2),
    (closing(Direction="2"), 0),
])
def test_only_working_closes_count_their_remaining_volume(o, expected):
    assert sum(frozen([o]).values()) == expected


def test_spread_asked_sums_every_order_sharing_a_leg():
    orders = [closing(i, "0") for i in ("x", "y", "SP x&z", "SP z&y", "SP y&x", "SP z&x")]
    assert frozen(orders, "SP x&y") == dict(ZERO, short_frozen_today=3, long_frozen_today=3)


def test_one_spread_order_counts_for_each_leg_on_the_side_it_closes():
    orders = [closing("SP x&y", "0", VolumeTotal=2)]
    assert frozen(orders, "x") == dict(ZERO, short_frozen_today=2)
    assert frozen(orders, "y") == dict(ZERO, long_frozen_today=2)


def test_orders_of_one_side_and_age_add_up():
    orders = [closing(Direction="1", VolumeTotal=2, ExchangeID="SHFE"),
              closing(Direction="1", CombOffsetFlag="4", VolumeTotal=3, ExchangeID="SHFE")]
    assert frozen(orders) == dict(ZERO, long_frozen_his=5)

"""The order counters of an instrument read through the books' indexes and tallies give what a
walk over every order and trade of the day gives: seeded random days on six exchanges and an
option (whose counters take every instrument on its underlying), instrument by instrument and
for the whole account, before and after orders change status as their returns come."""

import random

import pytest

from money_books import IDS, UNLISTED, random_books


@pytest.mark.parametrize("seed", range(30))
def test_counters_through_the_index_match_a_walk_over_the_day(seed):
    b, orders, _trades = random_books(seed)
    rnd = random.Random(seed)

    def check(when):
        for iid in ["", UNLISTED] + IDS:
            indexed = b.dictionary("order_risk", iid)["result"]
            walked = b.dictionary("order_risk_listed", iid)["result"]
            assert indexed == walked, (seed, when, iid)

    check("as loaded")
    for o in rnd.sample(orders, min(len(orders), 4)):
        status = rnd.choice("012345a")
        traded = {"0": o["VolumeTotalOriginal"], "1": 1, "2": 1}.get(status, 0)
        b.restate_order(o["order_id"], status, min(traded, o["VolumeTotalOriginal"]))
        check(("after", o["order_id"], status))

"""The table forms of the fee, frozen-amount, order-risk and lookup operations give what their
dictionary forms give on the same books: seeded random days of orders and fills on six
exchanges, an option and an instrument without record, with cached rates, checked instrument by
instrument and for the whole account. Where the two forms' rules differ on purpose, the books
keep to what both count alike (noted at each test)."""

import pytest

from money_books import IDS, UNLISTED, random_books, same

SEEDS = range(30)


def agree(b, name, *args):
    d, t = b.dictionary(name, *args), b.table(name, *args)
    return d["result"], t["result"], d["lookups"], t["lookups"]


@pytest.mark.parametrize("seed", SEEDS)
def test_trade_commission(seed):
    b, _orders, trades = random_books(seed)
    selections = [("", "")] + [(i, "") for i in IDS] + \
        [("", t["TradeID"]) for t in trades] + [(t["InstrumentID"], t["TradeID"]) for t in trades]
    for args in selections:
        d, t, dl, tl = agree(b, "trade_commission", *args)
        # The dictionary form rounds its total to 2 decimals; the table form does not round.
        assert isinstance(t, float) and round(t, 2) == d, (seed, args, t, d)
        assert sorted(tl) == sorted(dl), (seed, args)


@pytest.mark.parametrize("seed", SEEDS)
@pytest.mark.parametrize("name", ["frozen_margin", "frozen_commission"])
def test_frozen_amounts(seed, name):
    b, _orders, _trades = random_books(seed)
    for iid in [""] + IDS:
        d, t, dl, tl = agree(b, name, iid)
        assert same(t, d), (seed, iid, t, d)
        assert tl == dl, (seed, iid)


@pytest.mark.parametrize("seed", SEEDS)
def test_frozen_pos(seed):
    # Offsets 0, 1, 3 and 4 only: the dictionary form also counts the force-close flags, and
    # it counts the orders of spreads sharing a leg; neither is in these books.
    b, _orders, _trades = random_books(seed)
    for iid in IDS + [""]:
        d, t, _dl, _tl = agree(b, "frozen_pos", iid)
        assert t == d and list(t) == list(d), (seed, iid)


# Without statuses "1" and "2": the dictionary form counts as traded only finished orders and
# as cancelled every order that stopped queueing, the table form every order with lots traded
# and the finished ones with lots left.
@pytest.mark.parametrize("seed", SEEDS)
def test_order_risk(seed):
    b, orders, _trades = random_books(seed, statuses="0345a")
    for iid in IDS:
        d, t, _dl, _tl = agree(b, "order_risk", iid)
        assert list(t) == ["cancel_count", "open_volume", "order_count", "self_trade_count",
                           "order_exe", "otr", "repeat"]
        d_ = {k: d[k] for k in t}
        traded = any(o["InstrumentID"] == iid and o["VolumeTraded"] > 0 for o in orders)
        if not traded and iid in ("rb2601", "sc2602", "IF2609", UNLISTED):
            # Untraded, the table form fixes 1 on SHFE and INE and 3 for CFFEX's index futures,
            # by the exchange its orders carry; the dictionary form measures the first, fixes 1
            # for all of CFFEX, and measures an instrument without record.
            del d_["otr"]
            t = {k: v for k, v in t.items() if k != "otr"}
        assert same(t, d_), (seed, iid, t, d)


@pytest.mark.parametrize("seed", SEEDS)
def test_lookups(seed):
    # Without status "2", which only the dictionary form counts as finished.
    b, orders, trades = random_books(seed, statuses="01345a")
    for iid in ["", None] + IDS:
        d, t, _dl, _tl = agree(b, "symbol_trade", iid)
        assert same(t, d), (seed, iid)
        for status in ["", "Alive", "Finished"]:
            for offset in ["", "Open", "Close"]:
                d, t, _dl, _tl = agree(b, "symbol_order", iid, status, offset)
                # The table shows every column of the table: an order's fill price is empty
                # until its trades are all in.
                t = [{k: v for k, v in row.items() if k in o or v is not None}
                     for row, o in zip(t, d)]
                assert same(t, d), (seed, iid, status, offset)
    for o in orders + [dict(order_id="1_1_999"), dict(order_id="")]:
        d, t, _dl, _tl = agree(b, "trade_of_order", o["order_id"])
        assert same(t, d), (seed, o["order_id"])


def test_the_books_reach_every_case():
    """The seeds above cover what the comparisons are meant to cover."""
    seen = set()
    for seed in SEEDS:
        b, orders, trades = random_books(seed)
        ids = {t["TradeID"] for t in trades}
        if len(ids) < len(trades):
            seen.add("self-trade")
        if any(t["OffsetFlag"] != "0" and t["ExchangeID"] not in ("SHFE", "INE") for t in trades):
            seen.add("split close")
        if any(o["InstrumentID"] == UNLISTED and o["OrderStatus"] in "13a" for o in orders):
            seen.add("unlisted working order")
        if any(o["OrderStatus"] == "0" for o in orders):
            seen.add("filled order")
        if any(len(b.table("trade_of_order", o["order_id"])["result"]) > 1 for o in orders):
            seen.add("trades of an order")
        if any(b.table("order_risk", i)["result"]["repeat"] for i in IDS):
            seen.add("repeated order")
    assert seen == {"self-trade", "split close", "unlisted working order", "filled order",
                    "trades of an order", "repeated order"}

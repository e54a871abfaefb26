"""The close splits the trade book counts as trades come agree with a replay of each
instrument's trades, over seeded random days on every exchange: trades in order, out of order,
changed in place, erased, and the books reloaded in the front's order or another."""

import random

import pytest

from velmora.libs import _coretest as c

EXCHANGES = ["DCE", "CZCE", "CFFEX", "GFEX", "SHFE", "INE"]


def random_day(rng, exchange, n, disorder):
    """n trades of two instruments of one exchange, mostly in time order; with disorder, some
    earlier than those before them and some of one second numbered backwards."""
    trades, second, number = [], 9 * 3600, 1000
    for k in range(n):
        second += rng.choice([0, 0, 1, 7])
        number += 1
        at, no = second, number
        if disorder and rng.random() < 0.1:
            at -= rng.randint(1, 30)
        if disorder and rng.random() < 0.05:
            no -= rng.randint(2, 5)
        time = f"{at // 3600:02d}:{at // 60 % 60:02d}:{at % 60:02d}"
        offset = rng.choice("0001134")
        trades.append((f"t{k}", {
            "trade_id": f"t{k}", "InstrumentID": rng.choice(["x1", "x2"]),
            "ExchangeID": exchange, "Direction": rng.choice("01"), "OffsetFlag": offset,
            "Volume": rng.randint(1, 4), "Price": 100.0 + rng.randint(0, 9),
            "TradeDate": "20260105", "TradeTime": time, "TradeID": str(no).rjust(12),
            "OrderSysID": str(k)}))
    return trades


def checked(books):
    """The closes, each checked: a counted split equals the replay's. Returns how many counted."""
    closes = books.close_splits()
    for key, counted, replayed, error in closes:
        if counted is not None:
            assert not error and counted == replayed, key
    return sum(counted is not None for _, counted, _, _ in closes), len(closes)


@pytest.mark.parametrize("exchange", EXCHANGES)
@pytest.mark.parametrize("seed", range(4))
def test_counted_splits_match_the_replay(exchange, seed):
    rng = random.Random(f"{exchange}-{seed}")
    # In order: every close is counted, as each fill of a day is.
    books = c.Ledger()
    day = random_day(rng, exchange, 300, disorder=False)
    for key, t in day:
        books.set_trade(key, t)
    counted, closes = checked(books)
    assert counted == closes > 0
    # The same trades pushed again in place change nothing.
    for key, t in rng.sample(day, 20):
        books.set_trade(key, t)
    assert checked(books) == (counted, closes)
    # A reload in the front's order counts again; one in another order counts what it can.
    books.clear_connection_books()
    for key, t in day:
        books.set_trade(key, t)
    assert checked(books) == (counted, closes)
    books.clear_connection_books()
    for key, t in rng.sample(day, len(day)):
        books.set_trade(key, t)
    assert checked(books)[0] < closes


@pytest.mark.parametrize("exchange", EXCHANGES)
def test_out_of_order_changed_and_erased_trades_fall_back_to_the_replay(exchange):
    rng = random.Random(exchange)
    books = c.Ledger()
    day = random_day(rng, exchange, 400, disorder=True)
    for key, t in day:
        books.set_trade(key, t)
    counted, closes = checked(books)
    assert 0 < closes and counted < closes
    # A trade changed in place, one that does not read, and one erased.
    key, t = day[5]
    books.set_trade(key, dict(t, Volume=t["Volume"] + 1))
    books.set_trade("bad", dict(day[-1][1], trade_id="bad", TradeTime="9h", OffsetFlag="1"))
    checked(books)
    assert books.erase_trade(day[7][0])
    checked(books)

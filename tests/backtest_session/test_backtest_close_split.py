"""Which lots a backtest's close takes, as the user's position record shows them: on SHFE and
INE the lots its offset word names, elsewhere the oldest first, as a live session closes."""

from datetime import timedelta

from session_kit import T0, Engine, row

DAY1, DAY2 = "20260105", "20260106"

# Each case: the exchange, the close's offset word and volume, and the side's (earlier days',
# today's) lots after it, from 3 lots of the day before and 2 of today; the long side unless
# the case names the short one.
CASES = [
    ("SHFE", "Close", 1, (2, 2)),
    ("SHFE", "CloseYesterday", 1, (2, 2)),
    ("SHFE", "CloseToday", 1, (3, 1)),
    ("INE", "Close", 1, (2, 2)),
    ("INE", "CloseYesterday", 1, (2, 2)),
    ("INE", "CloseToday", 1, (3, 1)),
    ("CZCE", "Close", 1, (2, 2)),
    ("CZCE", "CloseToday", 1, (2, 2)),
    ("CZCE", "CloseYesterday", 1, (2, 2)),
    ("CZCE", "Close", 4, (0, 1)),  # the earlier lots first, then today's
    ("DCE", "Close", 1, (2, 2)),
    ("DCE", "CloseToday", 1, (2, 2)),
    ("GFEX", "Close", 1, (2, 2)),
    ("GFEX", "CloseToday", 1, (2, 2)),
    ("CFFEX", "Close", 1, (2, 2)),
    ("CFFEX", "CloseToday", 1, (2, 2)),
    ("CFFEX", "CloseYesterday", 4, (0, 1)),
    ("SHFE", "CloseToday", 1, (3, 1), "short"),
    ("CZCE", "Close", 1, (2, 2), "short"),
]


def test_a_close_takes_the_lots_a_live_session_takes(run):
    # One instrument per case, each quoted once on either trading day.
    cases = {f"x{n}": case for n, case in enumerate(CASES)}
    instruments = {i: dict(ExchangeID=ex, VolumeMultiple=10, PriceTick=1.0, OpenRatioByMoney=0.1,
                           OpenRatioByVolume=1.0) for i, (ex, *_rest) in cases.items()}
    rows = [[row(i, T0, 1000.0, day=DAY1), row(i, T0 + timedelta(days=1), 1000.0, day=DAY2)]
            for i in cases]
    r = run(Engine(rows, instruments=instruments, balance=10_000_000.0))
    refused = []

    def put(quote, direction, offset, volume):
        answer = r.request("insert_order", InstrumentID=quote["InstrumentID"],
                           ExchangeID=instruments[quote["InstrumentID"]]["ExchangeID"],
                           Direction=direction, Offset=offset, Volume=volume,
                           LimitPrice=quote["LastPrice"], _signal_quote=quote)
        if isinstance(answer, str):
            refused.append(answer)

    def sides(i):
        """The side a case holds, and the direction that opens it and the one that closes it."""
        side = cases[i][4] if len(cases[i]) > 4 else "long"
        return (side, "Buy", "Sell") if side == "long" else (side, "Sell", "Buy")

    def strategy(quote):
        _side, opens, closes = sides(quote["InstrumentID"])
        if quote["TradingDay"] == DAY1:
            put(quote, opens, "Open", 3)
            return
        _exchange, word, volume, *_rest = cases[quote["InstrumentID"]]
        put(quote, opens, "Open", 2)
        put(quote, closes, word, volume)

    r.quotes(strategy)
    assert refused == []
    got = {}
    for i in cases:
        side = sides(i)[0]
        p = r.api.get_position(i)
        got[i] = (p[f"pos_{side}_his"], p[f"pos_{side}_today"])
        assert p[f"pos_{side}"] == sum(got[i])
    assert got == {i: case[3] for i, case in cases.items()}

"""Bad recorded data is refused or flagged, never traded silently: a quote without a usable price
reaches the strategy missing and is neither marked nor filled at, an order at a price no exchange
would take is refused with the order entry's messages, and funds that would not be numbers are
never booked."""

import json
import math
import pathlib
from datetime import timedelta

import polars as pl
import pytest

from session_kit import BALANCE, INSTRUMENTS, T0, Engine, order, row
from velmora.backtest import BackTest

BAD_PRICE = ":输入价格或下单数量错误"
NO_LAST = "回测行情最新价缺失,不以此价计价:rb2610"
UNMARKED = "回测行情无法计价,持仓和资金保留上次的数值:rb2610"


def log_text(api):
    return "".join(p.read_text(encoding="utf-8") for p in pathlib.Path(api._logfile).glob("*.txt"))


def funds_figures(events):
    """The figures of every funds record the "account" events pushed."""
    return [v for e in events if "account" in e for v in e["account"].values()
            if isinstance(v, float)]


@pytest.mark.parametrize("bad, seen, mark, flags", [
    # Marked at the previous settlement, as any quote without a last price.
    (dict(LastPrice=None), math.nan, 100.0, [NO_LAST]),
    # Nothing to mark at: the position keeps its last marks.
    (dict(LastPrice=None, PreSettlementPrice=None, UpperLimitPrice=None, LowerLimitPrice=None),
     math.nan, 0.0, [NO_LAST, UNMARKED]),
    # A price within its limits whose profit overflows.
    (dict(LastPrice=1e308, UpperLimitPrice=1.7e308), 1e308, 0.0, [UNMARKED]),
], ids=["null last price", "null prices", "overflowing price"])
def test_a_quote_without_a_usable_price_is_shown_flagged_and_never_traded_at(
        run, tmp_path, capsys, bad, seen, mark, flags):
    """Open 2 long at 3500; the bad quote (recorded around 3505): closing at its price is
    refused; the next quote: closing at 3510 fills as if the bad quote had never come."""
    rows = [row("rb2610", T0 + timedelta(seconds=i), last)
            for i, last in enumerate([3500.0, 3505.0, 3510.0])]
    rows[1].update(bad)
    engine = BackTest(symbol_infos={"rb2610": INSTRUMENTS["rb2610"]}, quotes=pl.DataFrame(rows),
                      balance=BALANCE, result_file=tmp_path)
    r = run(engine)
    steps = [("Buy", "Open", 2), ("Sell", "CloseToday", 1), ("Sell", "CloseToday", 1)]
    prices, answers, marks, events = [], [], [], []

    def trade(quote):
        events.extend(r.events())
        marks.append(r.api._Position["rb2610"]["position_profit_long"])
        prices.append(quote["LastPrice"])
        direction, offset, volume = steps.pop(0)
        answers.append(r.request("insert_order", **order(quote, direction, offset, volume)))

    r.quotes(trade)
    events.extend(r.events())
    assert prices[0] == 3500.0 and prices[2] == 3510.0
    assert prices[1] == seen or (math.isnan(seen) and math.isnan(prices[1]))
    assert marks[1] == mark
    assert isinstance(answers[1], str) and BAD_PRICE in answers[1]
    (closed,) = answers[2].values()
    assert (closed["trade_price"], closed["win"], closed["profit"]) == (3510.0, 1, 100.0)
    figures = funds_figures(events)
    assert figures and all(math.isfinite(v) for v in figures)
    # The lot left is marked at 3510 (100.0), the lot closed realised 100.0, 3 lots cost 9.0.
    funds = r.api._AccountDict
    assert (funds["CloseProfit"], funds["Balance"]) == (100.0, BALANCE + 100.0 + 100.0 - 9.0)
    # Each flag once per instrument, in the log and on the console.
    log, out = log_text(r.api), capsys.readouterr().out
    for flag in (NO_LAST, UNMARKED):
        assert log.count(flag) == out.count(flag) == (flag in flags)


@pytest.mark.parametrize("price, refusal", [
    (0.0, BAD_PRICE),
    (-5.0, BAD_PRICE),
    (math.nan, BAD_PRICE),
    (math.inf, BAD_PRICE),
    (3801.0, ":报单价格超过停板价范围,涨停价:3800.0,跌停价:3200.0,报单参数:"),
    (3199.0, ":报单价格超过停板价范围,涨停价:3800.0,跌停价:3200.0,报单参数:"),
    (1e308, BAD_PRICE),  # its money overflows
    (3800.0, None),  # the limits themselves are prices an exchange takes
    (3200.0, None),
])
@pytest.mark.parametrize("direction", ["Buy", "Sell"])
def test_an_order_at_a_price_no_exchange_takes_is_refused(run, price, refusal, direction):
    r = run(Engine([[row("rb2610", T0, 3500.0)]]))
    answers = []
    r.quotes(lambda q: answers.append(
        r.request("insert_order", **order(q, direction, "Open", price=price))))
    (answer,) = answers
    if refusal is None:
        (filled,) = answer.values()
        assert filled["trade_price"] == price
        return
    assert isinstance(answer, str) and f" -报单{refusal}" in answer
    assert r.api._OrderDict == {} and r.api._TradeDict == {}


def test_without_limits_in_the_quote_only_an_overflowing_price_is_refused(run):
    rows = [dict(row("rb2610", T0, 3500.0), UpperLimitPrice=None, LowerLimitPrice=None)]
    r = run(Engine([rows]))
    answers = []

    def trade(quote):
        for price in (9000.0, 1e308):
            answers.append(r.request("insert_order", **order(quote, "Buy", "Open", price=price)))

    r.quotes(trade)
    assert isinstance(answers[0], dict)
    assert isinstance(answers[1], str) and BAD_PRICE in answers[1]


def test_a_day_recorded_as_a_whole_number_replays_to_its_report(run, tmp_path):
    """A table whose trading days are whole numbers reads them as text at load: the replay
    runs to its report, a day row for each new day."""
    rows = [row("rb2610", T0 + timedelta(seconds=i), 3500.0 + i, day=day)
            for i, day in enumerate(["20260105", "20260105", "20260106"])]
    quotes = pl.DataFrame(rows).with_columns(pl.col("TradingDay", "ActionDay").cast(pl.Int64))
    engine = BackTest(symbol_infos={"rb2610": INSTRUMENTS["rb2610"]}, quotes=quotes,
                      balance=BALANCE, result_file=tmp_path)
    r = run(engine)
    seen = r.quotes()
    assert [q["TradingDay"] for q in seen] == ["20260105", "20260105", "20260106"]
    assert (tmp_path / "backtest_result.csv").exists()
    assert r.api.TradingDay == "20260106"


@pytest.mark.parametrize("gap", [None, math.nan], ids=["null", "NaN"])
def test_a_missing_volume_in_a_quote_file_replays_as_missing(run, tmp_path, gap):
    """A quote file whose volumes are floats with a gap, kept as NaN (as a float column writes
    it) or as a null: both load and replay alike, the gap read as no volume, every order
    filled at its quote and the report written."""
    rows = [row("rb2610", T0 + timedelta(seconds=i), 3500.0 + i, volume=10.0) for i in range(3)]
    for quote in rows:
        quote["BidVolume1"] = 5.0
    rows[1].update(Volume=gap, BidVolume1=gap)
    folder = tmp_path / "recorded"
    (folder / "quotes").mkdir(parents=True)
    path = folder / "quotes" / "rb2610.parquet"
    pl.DataFrame(rows).write_parquet(path)
    assert pl.read_parquet(path)["Volume"].null_count() == (gap is None)
    (folder / "symbol_infos.json").write_text(json.dumps({"rb2610": INSTRUMENTS["rb2610"]}))
    engine = BackTest(folder, balance=BALANCE, result_file=tmp_path / "result")
    r = run(engine)
    answers = []
    seen = r.quotes(lambda q: answers.append(r.request("insert_order", **order(q, "Buy", "Open"))))
    assert [(q["Volume"], q["BidVolume1"]) for q in seen] == [(10, 5), (0, 0), (10, 5)]
    assert [next(iter(a.values()))["trade_price"] for a in answers] == [3500.0, 3501.0, 3502.0]
    # Three lots marked at 3502 (2 + 1 + 0 points of 10) less 3 a lot in commission.
    assert r.api._AccountDict["Balance"] == BALANCE + 30.0 - 9.0
    assert (tmp_path / "result" / "backtest_result.csv").exists()

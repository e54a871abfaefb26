"""Which fills a backtest's report counts, and in what order, when a table dates its quotes' own
moments (ctp_datetime) apart from its time axis (datetime): a buy on an instrument's first quote
is in backtest_result.csv and in the open count whatever the table's ctp_datetime, unless the
user chose a later start; a fill the report leaves out is named in a line after it; the report's
rows, and the figures drawn from them, follow the funds as the replay moved them."""

import math
import re
from datetime import datetime, timedelta

import polars as pl
import pytest

from session_kit import INSTRUMENTS, T0, Engine, log_text, order, row
from velmora.backtest import BackTest

# Monday's trading day opens with Friday night's session: a table dated by the trading day
# puts that night on Monday, its own moments stay on the calendar's Friday.
MONDAY_NIGHT = datetime(2026, 1, 12, 21, 0)
FRIDAY_NIGHT = datetime(2026, 1, 9, 21, 0)
SECOND = timedelta(seconds=1)


def night(instrument, ctp, start=MONDAY_NIGHT):
    """Three quotes a second apart from start; ctp: the ctp_datetime column as a function of
    datetime, or None for a table without it."""
    quotes = pl.DataFrame([row(instrument, start + i * SECOND, 3500.0 + i, day="20260112")
                           for i in range(3)]).drop("ctp_datetime")
    return quotes if ctp is None else quotes.with_columns(ctp(pl.col("datetime"))
                                                          .alias("ctp_datetime"))


def by_calendar(moment):
    return moment - pl.duration(days=3)


CASES = {
    "ctp_datetime by the calendar": (
        [night("rb2610", by_calendar)], {}, FRIDAY_NIGHT, 1),
    "ctp_datetime a date: its midnight": (
        [night("rb2610", lambda moment: by_calendar(moment).dt.date())], {},
        datetime(2026, 1, 9), 1),
    # The earliest moment of any table, not only the first one's.
    "the second table's by the calendar": (
        [night("rb2610", None), night("m2609", by_calendar, MONDAY_NIGHT + SECOND)], {},
        FRIDAY_NIGHT + SECOND, 1),
    # datetime the moment each quote was recorded, ctp_datetime the exchange's stamp before it.
    "ctp_datetime a moment before datetime": (
        [night("rb2610", lambda moment: moment - pl.duration(milliseconds=200))], {},
        MONDAY_NIGHT - timedelta(milliseconds=200), 1),
    "ctp_datetime after datetime": (
        [night("rb2610", lambda moment: moment + pl.duration(milliseconds=500))], {},
        MONDAY_NIGHT, 1),
    "no ctp_datetime": ([night("rb2610", None)], {}, MONDAY_NIGHT, 1),
    # Only the first quotes count: a stray moment further down a table does not move the start.
    "a stray 1970 moment mid-table": (
        [night("rb2610", lambda moment: pl.when(moment == MONDAY_NIGHT + SECOND)
               .then(pl.lit(datetime(1970, 1, 1))).otherwise(moment))], {}, MONDAY_NIGHT, 1),
    # A start the user chooses is kept: the fill dated before it is not counted.
    "start given": (
        [night("rb2610", by_calendar)], dict(start_datetime=MONDAY_NIGHT), MONDAY_NIGHT, 0),
}


@pytest.mark.parametrize("tables, window, start, opens", CASES.values(), ids=CASES.keys())
def test_a_buy_on_the_first_quotes_is_in_the_report(run, tmp_path, capsys, tables, window,
                                                     start, opens):
    engine = BackTest(symbol_infos=INSTRUMENTS, quotes=tables, result_file=tmp_path / "result",
                      **window)
    r = run(engine)
    buying, bought = tables[-1]["InstrumentID"][0], []

    def strategy(quote):
        if quote["InstrumentID"] == buying and not bought:
            bought.append(r.request("insert_order", **order(quote, "Buy", "Open")))

    r.quotes(strategy)
    assert isinstance(bought[0], dict), bought
    report = pl.read_csv(tmp_path / "result" / "backtest_result.csv")
    assert report["CombOffsetFlag"].to_list().count("Open") == opens
    out = capsys.readouterr().out
    assert f"'开仓次数': {opens}," in out
    assert engine.start_datetime == start
    # The buy the report leaves out is said, and only then.
    assert [count for _, count, _ in left_out_lines(out)] == ([] if opens else ["1"])


def quote(moment, last, day, ctp):
    return row("rb2610", moment, last, day=day) | dict(ctp_datetime=ctp)


# (quotes, the index of the buy and of the sell, the close's offset, the report's rows as
# (ctp_datetime, CombOffsetFlag), each dated as before: a day row by its quote's datetime, a
# fill by its signal quote's ctp_datetime).
ORDER_CASES = {
    # datetime by the trading day, ctp_datetime by the calendar, 12 hours before: the rows
    # were sorted buy, day start, sell, day start.
    "datetime by the trading day": (
        [quote(datetime(2026, 1, 12, 9, 0, i), 3500.0 + i, "20260112",
               datetime(2026, 1, 11, 21, 0, i)) for i in range(3)]
        + [quote(datetime(2026, 1, 13, 9, 0, i), 3510.0 + 10 * i, "20260113",
                 datetime(2026, 1, 12, 21, 0, i)) for i in range(3)],
        0, 5, "Close",
        [(datetime(2026, 1, 12, 9, 0), ""), (datetime(2026, 1, 11, 21, 0), "Open"),
         (datetime(2026, 1, 13, 9, 0), ""), (datetime(2026, 1, 12, 21, 0, 2), "Close")]),
    # datetime by the calendar, ctp_datetime by the trading day (as a quote's own fields give
    # it): trading day 20260107's night session on the evening of Jan 6 is dated Jan 7 21:00.
    # The rows were sorted day start, day start, sell, buy.
    "ctp_datetime by the trading day": (
        [quote(datetime(2026, 1, 6, 14, 59), 3490.0, "20260106", datetime(2026, 1, 6, 14, 59)),
         quote(datetime(2026, 1, 6, 21, 0), 3500.0, "20260107", datetime(2026, 1, 7, 21, 0)),
         quote(datetime(2026, 1, 6, 21, 1), 3501.0, "20260107", datetime(2026, 1, 7, 21, 1)),
         quote(datetime(2026, 1, 7, 9, 0), 3530.0, "20260107", datetime(2026, 1, 7, 9, 0))],
        1, 3, "CloseToday",
        [(datetime(2026, 1, 6, 14, 59), ""), (datetime(2026, 1, 6, 21, 0), ""),
         (datetime(2026, 1, 7, 21, 0), "Open"), (datetime(2026, 1, 7, 9, 0), "CloseToday")]),
}


def printed_result(out):
    """The printed result, wherever session lines fall around it."""
    (text,) = re.findall(r"回测结果:\n(\{.*\})\n", out)
    return eval(text, {"nan": math.nan, "inf": math.inf})  # noqa: S307 (the session's own dict)


@pytest.mark.parametrize("quotes, buy_at, sell_at, close, rows", ORDER_CASES.values(),
                         ids=ORDER_CASES.keys())
def test_the_report_follows_the_funds_as_the_replay_moved_them(run, tmp_path, capsys, quotes,
                                                               buy_at, sell_at, close, rows):
    """A buy at 3500 and a sell 30 higher on the next quotes of rb2610 (10 a point, 3 a lot
    each way): the funds fall 3 at most and end 294 up."""
    engine = BackTest(symbol_infos=INSTRUMENTS, quotes=pl.DataFrame(quotes),
                      result_file=tmp_path / "result")
    r = run(engine)
    seen, answers = [], []

    def strategy(q):
        seen.append(q)
        if len(seen) - 1 == buy_at:
            answers.append(r.request("insert_order", **order(q, "Buy", "Open")))
        elif len(seen) - 1 == sell_at:
            answers.append(r.request("insert_order", **order(q, "Sell", close)))

    r.quotes(strategy)
    assert all(isinstance(a, dict) for a in answers) and len(answers) == 2, answers
    report = pl.read_csv(tmp_path / "result" / "backtest_result.csv", try_parse_dates=True)
    assert list(zip(report["ctp_datetime"], report["CombOffsetFlag"].fill_null(""))) == rows
    result = printed_result(capsys.readouterr().out)
    assert result["期末权益"] == report["Balance"][-1] == pytest.approx(1_000_294)
    assert result["利润总额"] == pytest.approx(294)
    assert result["总收益率"] == result["利润总额"] / result["期初权益"]
    assert result["最大回撤"] == pytest.approx(3)
    assert result["交易天数"] == 2


LEFT_OUT = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} -回测结果未计入开始时间(.+?)之前的成交"
                      r"(\d+)笔,第一笔:(\{.*\})$", re.M)


def left_out_lines(text):
    """(start, count, first fill) of each line on fills the report left out."""
    return [(start, count, eval(first)) for start, count, first in LEFT_OUT.findall(text)]  # noqa: S307


def test_fills_dated_before_the_start_are_said_after_the_report(run, tmp_path, capsys):
    """Trading day 20260112 dated by the trading day on datetime, by the calendar on
    ctp_datetime: its night (Friday evening) replays after its day rows, whose first is the
    start. One buy on the day rows, two on the night rows: the report counts one open, and a
    line after it names the two it left out and the first of them."""
    quotes = pl.DataFrame(
        [quote(datetime(2026, 1, 12, 9, 0, i), 3500.0 + i, "20260112",
               datetime(2026, 1, 12, 9, 0, i)) for i in range(3)]
        + [quote(datetime(2026, 1, 12, 21, 0, i), 3510.0 + i, "20260112",
                 datetime(2026, 1, 9, 21, 0, i)) for i in range(3)])
    engine = BackTest(symbol_infos=INSTRUMENTS, quotes=quotes, result_file=tmp_path / "result")
    r = run(engine)
    seen, answers = [], []

    def strategy(q):
        seen.append(q)
        if len(seen) - 1 in (1, 3, 5):
            answers.append(r.request("insert_order", **order(q, "Buy", "Open", volume=len(seen))))

    r.quotes(strategy)
    assert all(isinstance(a, dict) for a in answers) and len(answers) == 3, answers
    report = pl.read_csv(tmp_path / "result" / "backtest_result.csv")
    assert report["CombOffsetFlag"].to_list().count("Open") == 1
    out = capsys.readouterr().out
    assert printed_result(out)["开仓次数"] == 1
    assert left_out_lines(out) == [("2026-01-12 09:00:00", "2", {
        "ctp_datetime": "2026-01-09 21:00:00", "TradingDay": "20260112", "InstrumentID": "rb2610",
        "Direction": "Buy", "CombOffsetFlag": "Open", "LimitPrice": 3510.0, "VolumeTraded": 4})]
    # At the end: after the printed result, and kept in the session's log.
    assert out.index("之前的成交2笔") > out.index("回测结果:")
    assert left_out_lines(log_text(tmp_path)) == left_out_lines(out)


def test_fills_before_a_start_past_every_row_are_said_without_a_report(run, tmp_path, capsys):
    """An engine whose start comes after all it replays has no report; its fills are said all
    the same, dated by their signal quotes' own moments."""
    moments = [T0 + timedelta(seconds=i) for i in range(3)]
    engine = Engine([[row("rb2610", t, 3500.0 + i) for i, t in enumerate(moments)]],
                    start=T0 + timedelta(days=30))
    r = run(engine)
    r.quotes(lambda q: r.request("insert_order", **order(q, "Sell", "Open")))
    out = capsys.readouterr().out
    assert "回测结果:" not in out and not (tmp_path / "backtest_result.csv").exists()
    ((start, count, first),) = left_out_lines(out)
    assert (start, count) == ("2026-02-04 09:00:00", "3")
    assert (first["ctp_datetime"], first["Direction"], first["LimitPrice"]) == (
        "2026-01-05 09:00:00.500000", "Sell", 3500.0)


def test_figures_drawn_from_the_rows_count_only_the_rows_kept(run, tmp_path, capsys):
    """Two trading days, then rows of the first one's night dated by the calendar on
    ctp_datetime, before the start, that replay last. A buy on the first day at 3500 and a sell
    on the second at 3520 are kept; a buy of 5 lots on the night rows is left out. Its
    commission shows in 利润总额 and 期末权益, but 总收益率, 最大回撤 and the daily returns
    behind 夏普比率 follow the rows of the file."""
    day_one = [quote(datetime(2026, 1, 12, 9, 0, i), 3500.0 + i, "20260112",
                     datetime(2026, 1, 12, 9, 0, i)) for i in range(3)]
    day_two = [quote(datetime(2026, 1, 13, 9, 0, i), 3520.0 + i, "20260113",
                     datetime(2026, 1, 13, 9, 0, i)) for i in range(3)]
    night = [quote(datetime(2026, 1, 13, 21, 0, i), 3530.0 + i, "20260113",
                   datetime(2026, 1, 9, 21, 0, i)) for i in range(3)]
    engine = BackTest(symbol_infos=INSTRUMENTS, quotes=pl.DataFrame(day_one + day_two + night),
                      result_file=tmp_path / "result")
    r = run(engine)
    seen, answers = [], []

    def strategy(q):
        seen.append(q)
        at = len(seen) - 1
        if at == 0:
            answers.append(r.request("insert_order", **order(q, "Buy", "Open")))
        elif at == 3:
            answers.append(r.request("insert_order", **order(q, "Sell", "Close")))
        elif at == 7:
            answers.append(r.request("insert_order", **order(q, "Buy", "Open", volume=5)))

    r.quotes(strategy)
    assert all(isinstance(a, dict) for a in answers) and len(answers) == 3, answers
    report = pl.read_csv(tmp_path / "result" / "backtest_result.csv")
    out = capsys.readouterr().out
    result = printed_result(out)
    assert [count for _, count, _ in left_out_lines(out)] == ["1"]
    # 3 a lot each way: the kept trades end 194 up; the left-out buy costs 15 more.
    kept = report["Balance"].to_list()
    assert kept[-1] == pytest.approx(1_000_194)
    assert result["期末权益"] == pytest.approx(1_000_179)
    assert result["利润总额"] == pytest.approx(179)
    assert result["总收益率"] == pytest.approx(194 / 1_000_000)
    # The funds fell 3 at most over the rows kept; the left-out buy took them 15 lower.
    assert result["最大回撤"] == pytest.approx(3)
    # The daily returns of the rows kept: each day's last balance against the day before.
    ends = dict(zip(report["TradingDay"], kept))
    days = [1_000_000, *ends.values()]
    returns = [b / a - 1 for a, b in zip(days, days[1:])]
    mean = sum(returns) / 2
    spread = (sum((x - mean) ** 2 for x in returns)) ** 0.5
    assert result["夏普比率"] == pytest.approx(mean / spread * 252 ** 0.5)

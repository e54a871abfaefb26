"""Which fills a backtest's report counts when a table dates its quotes' own moments
(ctp_datetime) apart from its time axis (datetime): a buy on an instrument's first quote is in
backtest_result.csv and in the open count whatever the table's ctp_datetime, unless the user
chose a later start."""

from datetime import datetime, timedelta

import polars as pl
import pytest

from session_kit import INSTRUMENTS, order, row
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
    "ctp_datetime after datetime": (
        [night("rb2610", lambda moment: moment + pl.duration(milliseconds=500))], {},
        MONDAY_NIGHT, 1),
    "no ctp_datetime": ([night("rb2610", None)], {}, MONDAY_NIGHT, 1),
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
    assert f"'开仓次数': {opens}," in capsys.readouterr().out
    assert engine.start_datetime == start

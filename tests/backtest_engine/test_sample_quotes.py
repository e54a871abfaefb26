"""The sample-quote script: the same seed writes the same bytes, and every tick sits in
a session of its product with the trading day and calendar day of a Chinese futures
market (the night session opens the next trading day)."""

import datetime as dt
import subprocess
import sys

import polars as pl
import pytest


def contents(folder):
    return {path.relative_to(folder): path.read_bytes()
            for path in sorted(folder.rglob("*")) if path.is_file()}


def test_same_seed_same_bytes_other_seed_other_quotes(script, tmp_path):
    command = [sys.executable, script.__file__, str(tmp_path / "cli"), "--days", "2", "--ticks", "40"]
    subprocess.run(command, check=True, capture_output=True)
    script.write_sample(tmp_path / "call", seed=7, days=2, ticks=40)
    script.write_sample(tmp_path / "other", seed=8, days=2, ticks=40)
    first = contents(tmp_path / "cli")
    assert first == contents(tmp_path / "call")
    other = contents(tmp_path / "other")
    assert other.keys() == first.keys() and other != first
    assert len(first) == 9  # the instrument file and one quote file per instrument


def test_instrument_information_covers_exchanges_and_the_option(script, sample):
    import json
    infos = json.loads((sample / "symbol_infos.json").read_text(encoding="utf-8"))
    assert {info["ExchangeID"] for info in infos.values()} == {"SHFE", "DCE", "CZCE", "CFFEX"}
    for instrument, info in infos.items():
        assert info["InstrumentID"] == instrument
        for key in ("VolumeMultiple", "PriceTick", "ExchangeID", "ProductClass", "OptionsType",
                    "StrikePrice", "OpenRatioByMoney", "OpenRatioByVolume", "ProductID"):
            assert key in info, (instrument, key)
    option = infos["m2601-C-3000"]
    assert option["ProductClass"] == "2" and option["OptionsType"] == "1"
    assert option["StrikePrice"] == 3000.0
    # The backtest finds an option's rates in its record, not by asking a broker.
    assert {"FixedMargin", "MiniMargin", "StrikeRatioByVolume"} <= option.keys()
    assert infos["rb2601"]["OptionsType"] == "" and infos["rb2601"]["ProductClass"] == "1"


def ticks(sample, instrument):
    return pl.read_parquet(sample / "quotes" / f"{instrument}.parquet")


def within(sessions, seconds):
    return any(start <= seconds < end for start, end in sessions)


@pytest.mark.parametrize("instrument", ["rb2601", "cu2601", "SR601", "IF2512"])
def test_ticks_fall_in_sessions_with_trading_and_calendar_days(script, sample, instrument):
    *_, night_sessions, day_sessions = next(s for s in script.FUTURES if s[0] == instrument)
    frame = ticks(sample, instrument)
    assert frame.height == 3 * 60 and frame["datetime"].is_sorted()
    # The civil time is the calendar day, the update time and the milliseconds.
    rebuilt = frame.select(
        pl.concat_str("ActionDay", pl.lit(" "), "UpdateTime").str.strptime(
            pl.Datetime("us"), "%Y%m%d %H:%M:%S") + pl.duration(milliseconds="UpdateMillisec"))
    assert (rebuilt.to_series() == frame["datetime"]).all()
    assert frame["TradingDay"].unique(maintain_order=True).to_list() == [
        "20251103", "20251104", "20251105"]
    for row in frame.iter_rows(named=True):
        moment, trading_day = row["datetime"], dt.datetime.strptime(row["TradingDay"], "%Y%m%d")
        seconds = (moment - dt.datetime.combine(moment.date(), dt.time())).total_seconds()
        if moment.date() == trading_day.date() and within(day_sessions, seconds):
            continue
        # A night tick: the evening of the weekday before (Friday for Monday), or for a
        # session past midnight the small hours of the day after that evening (Saturday
        # for Monday's trading day, the trading day itself otherwise).
        evening = (trading_day - dt.timedelta(days=3 if trading_day.weekday() == 0 else 1)).date()
        after_midnight = moment.date() != evening
        assert moment.date() == evening + dt.timedelta(days=after_midnight)
        assert within(night_sessions, seconds + 86400 * after_midnight)
    night = frame.filter(~pl.col("UpdateTime").is_between(pl.lit("09:00:00"), pl.lit("15:00:00")))
    assert (night.height > 0) == bool(night_sessions)
    assert (night.filter(pl.col("ActionDay") == "20251101").height > 0) == (instrument == "cu2601")


def test_quotes_are_consistent_within_a_trading_day(sample):
    frame = ticks(sample, "rb2601")
    for (_day,), day in frame.group_by("TradingDay", maintain_order=True):
        assert day["Volume"].is_sorted() and day["Turnover"].is_sorted()
        assert (day["AskPrice1"] > day["BidPrice1"]).all()
        assert day["LastPrice"].is_between(day["LowerLimitPrice"], day["UpperLimitPrice"]).all()
        assert day["PreSettlementPrice"].n_unique() == 1
    assert frame["BidPrice2"].is_nan().all() and (frame["AskVolume5"] == 0).all()


def test_option_quotes_at_ticks_of_its_underlying(sample):
    option, underlying = ticks(sample, "m2601-C-3000"), ticks(sample, "m2601")
    assert 0 < option.height < underlying.height
    assert option["datetime"].is_in(underlying["datetime"].implode()).all()


def test_more_ticks_than_a_trading_day_holds_is_refused(script, tmp_path):
    result = subprocess.run([sys.executable, script.__file__, str(tmp_path), "--ticks", "100000"],
                            capture_output=True, text=True)
    assert result.returncode != 0 and "--ticks 100000 exceeds" in result.stderr

"""Writes a deterministic set of recorded quotes for the backtest engine.

The set covers futures on SHFE, DCE, CZCE and CFFEX and one DCE option, over a few
consecutive trading days with their day sessions and, where the product has one, the
night session that opens the trading day on the evening before (its ticks carry the
next trading day as TradingDay and the calendar date as ActionDay; after midnight the
calendar date moves on). Everything comes from one seeded generator per instrument, so
the same arguments write the same bytes.

Layout of the folder:
    symbol_infos.json              InstrumentID -> instrument fields, in instrument order
    quotes/<InstrumentID>.parquet  that instrument's ticks in time order: the depth
                                   market-data fields plus `datetime`, the tick's civil
                                   date-time (no time zone)

    python scripts/make_sample_quotes.py [FOLDER] [--seed N] [--days N] [--ticks N]
"""

import argparse
import datetime as dt
import json
import math
import pathlib
import random
import sys

import polars as pl

DEFAULT_FOLDER = "build/sample-quotes"
FIRST_TRADING_DAY = dt.date(2025, 11, 3)  # a Monday: its night session is on the Friday

H = 3600
# Seconds after midnight; a night session that runs past midnight ends after 24 h.
DAY_SESSIONS = ((9 * H, 10 * H + 15 * 60), (10 * H + 30 * 60, 11 * H + 30 * 60),
                (13 * H + 30 * 60, 15 * H))
INDEX_SESSIONS = ((9 * H + 30 * 60, 11 * H + 30 * 60), (13 * H, 15 * H))
NIGHT_TO_23 = ((21 * H, 23 * H),)
NIGHT_TO_01 = ((21 * H, 25 * H),)

# id, exchange, product, name, multiplier, tick, first price, margin ratio, fee per contract,
# price limit, night sessions, day sessions
FUTURES = (
    ("rb2601", "SHFE", "rb", "螺纹钢2601", 10, 1.0, 3100, 0.10, 3.0, 0.07, NIGHT_TO_23,
     DAY_SESSIONS),
    ("cu2601", "SHFE", "cu", "沪铜2601", 5, 10.0, 78000, 0.12, 17.0, 0.08, NIGHT_TO_01,
     DAY_SESSIONS),
    ("i2601", "DCE", "i", "铁矿石2601", 100, 0.5, 780, 0.13, 12.0, 0.11, NIGHT_TO_23,
     DAY_SESSIONS),
    ("m2601", "DCE", "m", "豆粕2601", 10, 1.0, 2950, 0.08, 1.5, 0.06, NIGHT_TO_23, DAY_SESSIONS),
    ("SR601", "CZCE", "SR", "白糖601", 10, 1.0, 5600, 0.08, 3.0, 0.06, NIGHT_TO_23, DAY_SESSIONS),
    ("MA601", "CZCE", "MA", "甲醇601", 10, 1.0, 2400, 0.08, 2.0, 0.07, NIGHT_TO_23, DAY_SESSIONS),
    ("IF2512", "CFFEX", "IF", "沪深300指数2512", 300, 0.2, 4500, 0.12, 30.0, 0.10, (),
     INDEX_SESSIONS),
)
EXPIRE = {"rb2601": "20260115", "cu2601": "20260115", "i2601": "20260115",
          "m2601": "20260115", "SR601": "20260115", "MA601": "20260115", "IF2512": "20251219"}

# A call on m2601, quoted on every third tick of its underlying.
OPTION = dict(InstrumentID="m2601-C-3000", Underlying="m2601", ProductID="m_o",
              InstrumentName="豆粕2601看涨3000", Strike=3000.0, Tick=0.5, Every=3)

DEPTH_FIELDS = (
    "TradingDay", "InstrumentID", "ExchangeID", "ExchangeInstID", "LastPrice",
    "PreSettlementPrice", "PreClosePrice", "PreOpenInterest", "OpenPrice", "HighestPrice",
    "LowestPrice", "Volume", "Turnover", "OpenInterest", "ClosePrice", "SettlementPrice",
    "UpperLimitPrice", "LowerLimitPrice", "PreDelta", "CurrDelta", "UpdateTime",
    "UpdateMillisec",
    *(f"{side}{kind}{level}" for level in range(1, 6)
      for side, kind in (("Bid", "Price"), ("Bid", "Volume"), ("Ask", "Price"), ("Ask", "Volume"))),
    "AveragePrice", "ActionDay", "BandingLowerPrice", "BandingUpperPrice",
)
TEXT = {"TradingDay", "InstrumentID", "ExchangeID", "ExchangeInstID", "UpdateTime", "ActionDay"}
WHOLE = {"Volume", "UpdateMillisec"} | {f"{side}Volume{level}" for side in ("Bid", "Ask")
                                        for level in range(1, 6)}
SCHEMA = {name: (pl.String if name in TEXT else pl.Int64 if name in WHOLE else pl.Float64)
          for name in DEPTH_FIELDS} | {"datetime": pl.Datetime("us")}
# What changes from tick to tick is collected per tick; `_ms` is the tick's millisecond
# of its calendar day (ActionDay).
VARYING = ("TradingDay", "ActionDay", "_ms", "LastPrice", "PreSettlementPrice",
           "PreClosePrice", "PreOpenInterest", "OpenPrice", "HighestPrice", "LowestPrice",
           "Volume", "Turnover", "OpenInterest", "UpperLimitPrice", "LowerLimitPrice",
           "BidPrice1", "BidVolume1", "AskPrice1", "AskVolume1", "AveragePrice")
NAN = float("nan")


def trading_days(first, count):
    """The trading days (weekdays) from `first` on, each with the calendar day whose
    evening holds its night session: the weekday before it."""
    days, day = [], first
    while len(days) < count:
        if day.weekday() < 5:
            night = day - dt.timedelta(days=3 if day.weekday() == 0 else 1)
            days.append((day, night))
        day += dt.timedelta(days=1)
    return days


def session_spans(night, day, night_sessions, day_sessions):
    """The trading day's sessions as (calendar day, first and end millisecond of that
    day), in time order; a night session past midnight goes on on the next calendar day."""
    spans = []
    for base, sessions in ((night, night_sessions), (day, day_sessions)):
        for start, end in sessions:
            spans.append((base.strftime("%Y%m%d"), start * 1000, min(end, 24 * H) * 1000))
            if end > 24 * H:
                after = base + dt.timedelta(days=1)
                spans.append((after.strftime("%Y%m%d"), 0, (end - 24 * H) * 1000))
    return spans


def tick_times(rng, spans, count):
    """`count` distinct half-seconds of the sessions, as (ActionDay, millisecond), in order."""
    sizes = [(stop - start) // 500 for _day, start, stop in spans]
    if count > sum(sizes):
        raise ValueError(f"--ticks {count} exceeds the {sum(sizes)} half-seconds of a trading day")
    times = []
    for slot in sorted(rng.sample(range(sum(sizes)), count)):
        for (action_day, start, _stop), size in zip(spans, sizes):
            if slot < size:
                times.append((action_day, start + 500 * slot))
                break
            slot -= size
    return times


def decimals(tick):
    text = repr(tick)
    return len(text.split(".")[1].rstrip("0")) if "." in text else 0


class Book:
    """Day figures of one instrument, carried from tick to tick and day to day."""

    def __init__(self, price, tick, multiplier, limit):
        self.tick, self.multiplier, self.limit = tick, multiplier, limit
        self.places = decimals(tick)
        self.settle = self.close = self.price = price
        self.open_interest = 100_000.0
        self.pre_open_interest = self.open_interest

    def at(self, ticks):
        return round(ticks * self.tick, self.places)

    def open_day(self):
        self.pre_settle, self.pre_close = self.settle, self.close
        self.pre_open_interest = self.open_interest
        self.upper = self.at(math.floor(self.pre_settle * (1 + self.limit) / self.tick))
        lower = math.ceil(self.pre_settle * (1 - self.limit) / self.tick)
        self.lower = max(self.tick, self.at(lower))
        self.volume, self.turnover = 0, 0.0
        self.open = self.high = self.low = None

    def trade(self, price, volume):
        self.price = min(self.upper, max(self.lower, price))
        self.volume += volume
        self.turnover += self.price * volume * self.multiplier
        self.open = self.price if self.open is None else self.open
        self.high = self.price if self.high is None else max(self.high, self.price)
        self.low = self.price if self.low is None else min(self.low, self.price)

    def close_day(self):
        self.close = self.price
        average = self.turnover / self.volume / self.multiplier if self.volume else self.price
        self.settle = self.at(round(average / self.tick))


def new_table():
    return {name: [] for name in VARYING}


def add_tick(table, trading_day, action_day, ms, book, rng, up):
    """Appends the tick of `book` as it stands at millisecond `ms` of `action_day`."""
    bid = book.price if not up else book.at(round(book.price / book.tick) - 1)
    average = book.turnover / book.volume / book.multiplier if book.volume else NAN
    for name, value in (
            ("TradingDay", trading_day), ("ActionDay", action_day), ("_ms", ms),
            ("LastPrice", book.price), ("PreSettlementPrice", book.pre_settle),
            ("PreClosePrice", book.pre_close), ("PreOpenInterest", book.pre_open_interest),
            ("OpenPrice", book.open), ("HighestPrice", book.high), ("LowestPrice", book.low),
            ("Volume", book.volume), ("Turnover", book.turnover),
            ("OpenInterest", book.open_interest), ("UpperLimitPrice", book.upper),
            ("LowerLimitPrice", book.lower), ("BidPrice1", bid),
            ("BidVolume1", rng.randint(1, 300)), ("AskPrice1", book.at(round(bid / book.tick) + 1)),
            ("AskVolume1", rng.randint(1, 300)), ("AveragePrice", average)):
        table[name].append(value)


def to_frame(table, instrument, exchange):
    """The instrument's ticks with every depth market-data field, in the field order."""
    frame = pl.DataFrame(table, schema_overrides={"_ms": pl.Int64})
    moment = (pl.col("ActionDay").str.strptime(pl.Datetime("us"), "%Y%m%d")
              + pl.duration(milliseconds=pl.col("_ms")))
    frame = frame.with_columns(moment.alias("datetime"))
    fixed = dict(InstrumentID=instrument, ExchangeID=exchange, ExchangeInstID=instrument,
                 PreDelta=0.0, CurrDelta=0.0, BandingLowerPrice=0.0, BandingUpperPrice=0.0)
    # Deeper book levels and the closing figures are not recorded.
    made = set(table) | set(fixed) | {"UpdateTime", "UpdateMillisec"}
    fixed |= {name: 0 if name in WHOLE else NAN for name in DEPTH_FIELDS if name not in made}
    frame = frame.with_columns(UpdateTime=pl.col("datetime").dt.strftime("%H:%M:%S"),
                               UpdateMillisec=pl.col("_ms") % 1000,
                               **{name: pl.lit(value) for name, value in fixed.items()})
    return frame.select(*SCHEMA).cast(SCHEMA)


def future_ticks(spec, seed, days, ticks):
    instrument, exchange, _p, _n, multiplier, tick, price, _m, _f, limit, nights, sessions = spec
    rng = random.Random(f"{seed}:{instrument}")
    book = Book(float(price), tick, multiplier, limit)
    table = new_table()
    for day, night in days:
        book.open_day()
        trading_day = day.strftime("%Y%m%d")
        for action_day, ms in tick_times(rng, session_spans(night, day, nights, sessions), ticks):
            step = round(rng.gauss(0.0, 1.3))
            volume = 1 + int(rng.expovariate(1 / 6))
            book.trade(book.at(round(book.price / tick) + step), volume)
            book.open_interest = max(0.0, book.open_interest + rng.randint(-volume, volume))
            add_tick(table, trading_day, action_day, ms, book, rng, step > 0)
        book.close_day()
    return table


def option_ticks(underlying, seed):
    """The option's ticks at every few ticks of its underlying, priced from the
    underlying's last price: intrinsic value plus a time value that decays by day."""
    rng = random.Random(f"{seed}:{OPTION['InstrumentID']}")
    tick, strike = OPTION["Tick"], OPTION["Strike"]
    book = Book(0.0, tick, 10, 0.0)
    table, trading_day, day_index = new_table(), None, -1
    for index, day in enumerate(underlying["TradingDay"]):
        pre_settle = underlying["PreSettlementPrice"][index]
        if day != trading_day:
            if trading_day is not None:
                book.close_day()
            trading_day, day_index = day, day_index + 1
            time_value = max(4.0, 60.0 - 8.0 * day_index)
            if day_index == 0:
                book.settle = book.close = max(0.0, pre_settle - strike) + time_value
            book.open_day()
            book.upper = book.at(math.floor((book.pre_settle + pre_settle * 0.06) / tick))
            book.lower = tick
        if index % OPTION["Every"]:
            continue
        value = max(0.0, underlying["LastPrice"][index] - strike) + time_value + rng.gauss(0.0, 1.0)
        book.trade(book.at(max(1, round(value / tick))), 1 + int(rng.expovariate(1 / 2)))
        add_tick(table, day, underlying["ActionDay"][index], underlying["_ms"][index], book, rng,
                 rng.random() < 0.5)
    return table


def future_info(spec):
    instrument, exchange, product, name, multiplier, tick, _price, margin, fee, *_rest = spec
    return dict(InstrumentID=instrument, ExchangeID=exchange, ProductID=product,
                InstrumentName=name, ProductClass="1", OptionsType="", StrikePrice=0.0,
                UnderlyingInstrID="", VolumeMultiple=multiplier, PriceTick=tick,
                OpenRatioByMoney=margin, OpenRatioByVolume=fee, LongMarginRatio=margin,
                ShortMarginRatio=margin, ExpireDate=EXPIRE[instrument], IsTrading=1)


def option_info():
    return dict(InstrumentID=OPTION["InstrumentID"], ExchangeID="DCE",
                ProductID=OPTION["ProductID"], InstrumentName=OPTION["InstrumentName"],
                ProductClass="2", OptionsType="1", StrikePrice=OPTION["Strike"],
                UnderlyingInstrID=OPTION["Underlying"], VolumeMultiple=10,
                PriceTick=OPTION["Tick"], ExpireDate="20251207", IsTrading=1,
                # An option's margin is fixed money per contract, its fees are ratios.
                FixedMargin=2000.0, MiniMargin=1200.0, Royalty=0.0, ExchFixedMargin=1800.0,
                ExchMiniMargin=1000.0, OpenRatioByMoney=0.0, OpenRatioByVolume=1.0,
                CloseRatioByMoney=0.0, CloseRatioByVolume=1.0, CloseTodayRatioByMoney=0.0,
                CloseTodayRatioByVolume=0.0, StrikeRatioByMoney=0.0, StrikeRatioByVolume=1.0)


def write_sample(folder, seed=7, days=3, ticks=300):
    """Writes the sample set into `folder` and returns the instrument information."""
    folder = pathlib.Path(folder)
    (folder / "quotes").mkdir(parents=True, exist_ok=True)
    calendar = trading_days(FIRST_TRADING_DAY, days)
    infos = {}
    for spec in FUTURES:
        infos[spec[0]] = future_info(spec)
        table = future_ticks(spec, seed, calendar, ticks)
        to_frame(table, spec[0], spec[1]).write_parquet(folder / "quotes" / f"{spec[0]}.parquet")
        if spec[0] == OPTION["Underlying"]:
            underlying = table
    option = OPTION["InstrumentID"]
    infos[option] = option_info()
    to_frame(option_ticks(underlying, seed), option, "DCE").write_parquet(
        folder / "quotes" / f"{option}.parquet")
    text = json.dumps(infos, ensure_ascii=False, indent=1)
    (folder / "symbol_infos.json").write_text(text + "\n", encoding="utf-8")
    return infos


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", nargs="?", default=DEFAULT_FOLDER,
                        help=f"output folder (default {DEFAULT_FOLDER})")
    parser.add_argument("--seed", type=int, default=7, help="random seed (default 7)")
    parser.add_argument("--days", type=int, default=3, help="trading days (default 3)")
    parser.add_argument("--ticks", type=int, default=300,
                        help="ticks per future per trading day (default 300)")
    args = parser.parse_args(argv)
    if args.days < 1 or args.ticks < 1:
        parser.error("--days and --ticks must be at least 1")
    try:
        infos = write_sample(args.folder, args.seed, args.days, args.ticks)
    except ValueError as error:
        parser.error(str(error))
    print(f"{len(infos)} instruments, {args.days} trading days: {args.folder}")


if __name__ == "__main__":
    sys.exit(main())

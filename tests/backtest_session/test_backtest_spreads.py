"""A spread traded in a backtest on tables written as docs/backtest.md writes them (no bid or ask
columns): sold at a negative price, it holds margin on the price's size, at the fill, in the funds
check and on a new trading day; it is marked at its legs' last prices, so get_position,
get_account, backtest_result.csv and the printed result follow a hand ledger."""

import math
from datetime import datetime, timedelta

import polars as pl
import pytest

from session_kit import log_text
from test_backtest_report_window import printed_result
from velmora.backtest import BackTest

SPREAD = "SP m2605&m2601"
FUTURE = dict(ExchangeID="DCE", ProductClass="1", VolumeMultiple=10, PriceTick=1.0,
              OpenRatioByMoney=0.1, OpenRatioByVolume=1.5)
INSTRUMENTS = {"m2605": FUTURE, "m2601": FUTURE,
               SPREAD: dict(ExchangeID="DCE", ProductClass="3", VolumeMultiple=10, PriceTick=1.0,
                            OpenRatioByMoney=0.2, OpenRatioByVolume=2.0)}
DAY1, DAY2 = datetime(2026, 1, 5, 9, 0), datetime(2026, 1, 6, 9, 0)
HALF = timedelta(milliseconds=500)


def legs(moment, day, m2605, m2601):
    return [dict(datetime=moment, InstrumentID=i, TradingDay=day, LastPrice=p,
                 UpperLimitPrice=3200.0, LowerLimitPrice=2600.0, PreSettlementPrice=2890.0)
            for i, p in (("m2605", m2605), ("m2601", m2601))]


def spread(moment, day):
    # Its last price is made from its legs' as they are replayed.
    return [dict(datetime=moment, InstrumentID=SPREAD, TradingDay=day, LastPrice=0.0,
                 UpperLimitPrice=600.0, LowerLimitPrice=-600.0, PreSettlementPrice=0.0)]


# The spread at -30, -22 and -58 on the first day; on the second, its first quote comes before
# its legs move (so it is the day's first marked quote), then -50.
QUOTES = (legs(DAY1, "20260105", 2870.0, 2900.0) + spread(DAY1 + HALF, "20260105")
          + legs(DAY1 + 2 * HALF, "20260105", 2880.0, 2902.0) + spread(DAY1 + 3 * HALF, "20260105")
          + legs(DAY1 + 4 * HALF, "20260105", 2860.0, 2918.0) + spread(DAY1 + 5 * HALF, "20260105")
          + spread(DAY2, "20260106")
          + legs(DAY2 + 2 * HALF, "20260106", 2865.0, 2915.0) + spread(DAY2 + 3 * HALF, "20260106"))


def test_a_spread_sold_below_zero_holds_margin_and_is_marked_at_its_legs_last_prices(
        run, tmp_path, capsys):
    engine = BackTest(symbol_infos=INSTRUMENTS, quotes=pl.DataFrame(QUOTES), balance=100000.0,
                      result_file=tmp_path / "result")
    r = run(engine)
    seen = []
    own_rows = {q["datetime"] for q in QUOTES if q["InstrumentID"] == SPREAD}

    def strategy(q):
        # A leg's quote shows the spread again at its new last price, unmarked, at the leg's
        # moment; the strategy acts on the spread's own rows.
        if q["InstrumentID"] != SPREAD or q["datetime"] not in own_rows:
            return
        price = q["LastPrice"]
        ask = dict(InstrumentID=SPREAD, ExchangeID="DCE", Volume=2, LimitPrice=price,
                   _signal_quote=q)
        if len(seen) == 0:
            filled = r.request("insert_order", **ask, Direction="Sell", Offset="Open")
            # 2000 lots need 2000 x (30 x 10 x 0.2 + 2.0) where 99876 is free.
            refused = r.request("insert_order", **dict(ask, Volume=2000), Direction="Sell",
                                Offset="Open")
            seen.append((price, filled, refused))
        elif len(seen) == 4:
            seen.append((price, r.request("insert_order", **dict(ask, Volume=1),
                                          Direction="Buy", Offset="Close")))
        else:
            seen.append((price,))
        p, a = r.api.get_position(SPREAD), r.api.get_account()
        seen[-1] += ((p["pos_short"], p["margin_short"], p["position_profit_short"]),
                     (a["CurrMargin"], a["PositionProfit"], a["CloseProfit"], a["Balance"],
                      a["Available"]))

    r.quotes(strategy)
    (_, filled, refused, *opened), *marks = seen
    assert [o["VolumeTraded"] for o in filled.values()] == [2]
    assert " -报单:可用资金不足,可用资金:99876.0,下单保证金/权利金124000.0," in refused
    # Hand ledger: 2 lots short at -30 hold 0.2 x 30 x 10 x 2 = 120; 4.0 of fees; each mark is
    # (-30 - spread) x 10 a lot.
    assert opened == [(2, 120.0, 0.0), (120.0, 0.0, 0.0, 99996.0, 99876.0)]
    assert marks[0] == (-22.0, (2, 120.0, -160.0), (120.0, -160.0, 0.0, 99836.0, 99716.0))
    assert marks[1] == (-58.0, (2, 120.0, 560.0), (120.0, 560.0, 0.0, 100556.0, 99876.0))
    # The new day holds the margin afresh at the open price's size.
    assert marks[2] == (-58.0, (2, 120.0, 560.0), (120.0, 560.0, 0.0, 100556.0, 99876.0))
    # Buying 1 back at -50 books (-30 + 50) x 10 and releases half the margin; the lot left is
    # marked at -50.
    price, closed, position, funds = marks[3]
    assert price == -50.0 and [o["VolumeTraded"] for o in closed.values()] == [1]
    assert (position, funds) == ((1, 60.0, 200.0), (60.0, 200.0, 200.0, 100394.0, 100134.0))

    report = pl.read_csv(tmp_path / "result" / "backtest_result.csv")
    assert list(zip(report["CombOffsetFlag"].fill_null(""), report["CurrMargin"],
                    report["Balance"])) == [("", 0.0, 100000.0), ("Open", 120.0, 99996.0),
                                            ("", 120.0, 100556.0), ("Close", 60.0, 100394.0)]
    result = printed_result(capsys.readouterr().out)
    assert result["期末权益"] == 100394.0 and result["最大回撤"] == pytest.approx(162.0)
    assert "回测行情无法计价" not in log_text(tmp_path)


STAMP = timedelta(milliseconds=200)  # each row's own moment, a little after its time point


def quote_row(instrument, moment, day, last):
    limits = (-600.0, 600.0, 0.0) if instrument == SPREAD else (2600.0, 3200.0, 2890.0)
    return dict(datetime=moment, ctp_datetime=moment + STAMP, InstrumentID=instrument,
                TradingDay=day, LastPrice=last, LowerLimitPrice=limits[0],
                UpperLimitPrice=limits[1], PreSettlementPrice=limits[2])


SECOND = timedelta(seconds=1)
# The spread's own rows at 09:00:01 of each day; between them its legs move three times, the last
# time on the second trading day.
LEG_MADE = [
    quote_row("m2605", DAY1, "20260105", 2870.0), quote_row("m2601", DAY1 + HALF, "20260105", 2900.0),
    quote_row(SPREAD, DAY1 + SECOND, "20260105", 0.0),
    quote_row("m2605", DAY1 + 2 * SECOND, "20260105", 2880.0),
    quote_row("m2601", DAY1 + 3 * SECOND, "20260105", 2902.0),
    quote_row("m2605", DAY2, "20260106", 2860.0),
    quote_row(SPREAD, DAY2 + SECOND, "20260106", 0.0),
]


def test_a_spread_shown_after_its_legs_quote_is_dated_by_it_and_fills_at_its_moment(run, tmp_path):
    engine = BackTest(symbol_infos=INSTRUMENTS, quotes=pl.DataFrame(LEG_MADE), balance=100000.0,
                      result_file=tmp_path / "result")
    r = run(engine)
    shown, marks, answers = [], [], []

    def strategy(q):
        marked = [i for e in r.events() if "pos" in e for i in e["pos"]]
        if q["InstrumentID"] != SPREAD:
            return
        shown.append((q["LastPrice"], q["datetime"], q["ctp_datetime"], q["TradingDay"],
                      q["UpdateTime"]))
        profit = r.api.get_position(SPREAD)["position_profit_short"]
        marks.append((SPREAD in marked, None if math.isnan(profit) else profit))
        ask = dict(InstrumentID=SPREAD, ExchangeID="DCE", Volume=2 if not answers else 1,
                   LimitPrice=q["LastPrice"], _signal_quote=q)
        if len(shown) == 2:
            answers.append(r.request("insert_order", **ask, Direction="Sell", Offset="Open"))
        elif len(shown) == 4:
            answers.append(r.request("insert_order", **ask, Direction="Buy", Offset="Close"))

    r.quotes(strategy)
    # Each leg's quote shows the spread at leg one's last price less leg two's, at the leg
    # quote's moment and trading day.
    at = [(DAY1 + SECOND, "20260105", "09:00:01"), (DAY1 + 2 * SECOND, "20260105", "09:00:02"),
          (DAY1 + 3 * SECOND, "20260105", "09:00:03"), (DAY2, "20260106", "09:00:00"),
          (DAY2 + SECOND, "20260106", "09:00:01")]
    assert shown == [(last, moment, moment + STAMP, day, clock)
                     for last, (moment, day, clock) in zip([-30.0, -20.0, -22.0, -42.0, -42.0], at)]
    # Only the spread's own rows mark it: nothing is held before the sale of 2 at -20; they stay
    # unmarked at -22 and at the new day's -42 (1 bought back there), and the spread's row marks
    # the lot left at -42.
    assert marks == [(True, None), (False, None), (False, 0.0), (False, 0.0), (True, 220.0)]
    # Each fill is dated by the leg quote that made the spread's quote, on its trading day.
    opened, closed = ({(o["TradingDay"], o["LimitPrice"], o["VolumeTraded"])
                       for o in a.values()} for a in answers)
    assert (opened, closed) == ({("20260105", -20.0, 2)}, {("20260106", -42.0, 1)})
    assert sorted((t["TradeDate"], t["TradeTime"], t["TradingDay"])
                  for t in r.api._TradeDict.values()) == [
        ("20260105", "09:00:02", "20260105"), ("20260106", "09:00:00", "20260106")]
    report = pl.read_csv(tmp_path / "result" / "backtest_result.csv", try_parse_dates=True)
    fills = report.filter(pl.col("CombOffsetFlag").fill_null("") != "")
    assert list(zip(fills["ctp_datetime"], fills["TradingDay"].cast(str),
                    fills["CombOffsetFlag"])) == [
        (DAY1 + 2 * SECOND + STAMP, "20260105", "Open"), (DAY2 + STAMP, "20260106", "Close")]

"""Commission of filled trades: opens at the open rates, SHFE and INE closes by their own flag,
closes elsewhere by the close-today split; one rounding, at the end."""

import pytest

from accounting_helpers import acc, comm, instrument, trade

RATES = comm(open_vol=1, close_vol=3, today_vol=6)


def charged(trades, instruments=None, futures=None, options=None, **selection):
    got = acc.trade_commission(trades, instruments or {"x": instrument(10)},
                               futures or {"x": RATES}, options or {}, **selection)
    return got["result"], got["lookups"]


def test_empty_book_or_unmatched_selection_asks_for_no_rates():
    assert charged([]) == (0.0, [])
    assert charged([trade("1", "0", "0", 1)], InstrumentID="y") == (0.0, [])


def test_open_at_the_open_rates():
    rates = {"x": comm(open_money=0.0001)}
    assert charged([trade("1", "0", "0", 2, 3000.0)], futures=rates) == (6.0, ["futures:x"])


@pytest.mark.parametrize("OptionsType", ["1", "2", 1, 2])
def test_options_take_the_option_rates(OptionsType):
    ins = {"o": instrument(10, OptionsType=OptionsType)}
    got = charged([trade("1", "0", "0", 2, InstrumentID="o")], ins, options={"o": RATES})
    assert got == (2.0, ["options:o"])


@pytest.mark.parametrize("exchange", ["SHFE", "INE"])
@pytest.mark.parametrize("flag, per_contract", [("3", 6), ("1", 3), ("2", 3), ("4", 3)])
def test_shfe_and_ine_closes_go_by_their_flag(exchange, flag, per_contract):
    # An open of the same day before it: the split would have priced the close at today's rates.
    trades = [trade("1", "0", "0", 2, ExchangeID=exchange),
              trade("2", "1", flag, 2, TradeTime="09:01:00", ExchangeID=exchange)]
    assert charged(trades, InstrumentID="x", TradeID="2")[0] == 2 * per_contract


@pytest.mark.parametrize("exchange", ["DCE", "CFFEX", "CZCE", "GFEX"])
def test_other_exchanges_split_closes_whatever_the_flag(exchange):
    trades = [trade("1", "0", "0", 1, ExchangeID=exchange),
              trade("2", "1", "4", 2, TradeTime="09:01:00", ExchangeID=exchange),
              trade("3", "1", "0", 1, TradeTime="09:02:00", ExchangeID=exchange),
              trade("4", "0", "3", 1, TradeTime="09:03:00", ExchangeID=exchange)]
    # opens 1 + 1; long close 1 today + 1 carried; short close 1 today
    assert charged(trades)[0] == 2 + (6 + 3) + 6


BOOK = [
    trade("11", "0", "0", 2, TradeTime="09:00:00"),            # 2
    trade("12", "1", "1", 1, TradeTime="09:10:00"),            # 6
    trade("13", "1", "1", 2, TradeTime="09:20:00"),            # 6 + 3
    trade("12", "0", "0", 5, InstrumentID="y", OrderSysID="9"),  # 5 at y's open rate 2
]
BOOK_INSTRUMENTS = {"x": instrument(10), "y": instrument(10)}
BOOK_RATES = {"x": RATES, "y": comm(open_vol=2)}


@pytest.mark.parametrize("selection, expected", [
    (dict(), 2 + 6 + 9 + 10),
    (dict(InstrumentID="x"), 2 + 6 + 9),
    (dict(InstrumentID="x", TradeID="13"), 9),   # the split still sees every trade of x
    (dict(InstrumentID="x", TradeID="11"), 2),
    (dict(TradeID="12"), 6 + 10),                # any instrument with that number
    (dict(InstrumentID="y", TradeID="13"), 0),
    (dict(TradeID=" 13"), 0),                    # compared as the record holds it
    (dict(trade_id="DCE_1_13"), 9),
    (dict(trade_id="DCE_9_12"), 10),
    (dict(InstrumentID="x", trade_id="DCE_9_12"), 0),
])
def test_selection(selection, expected):
    assert charged(BOOK, BOOK_INSTRUMENTS, BOOK_RATES, **selection)[0] == expected


def test_self_trade_is_charged_once_per_trade_record():
    # Both sides of a trade with itself carry one exchange number and differ in their key.
    trades = [trade("500", "0", "0", 1, 3000.0, OrderSysID="1"),
              trade("500", "1", "0", 1, 3000.0, OrderSysID="2")]
    rates = {"x": comm(open_money=0.0001)}
    whole = charged(trades, futures=rates)[0]
    per_fill = [charged(trades, futures=rates, InstrumentID="x", trade_id=t["trade_id"])[0]
                for t in trades]
    assert per_fill == [3.0, 3.0] and sum(per_fill) == whole == 6.0
    assert charged(trades, futures=rates, TradeID="500")[0] == 6.0  # both sides of the number


@pytest.mark.parametrize("per_contract, expected", [(0.125, 0.12), (0.375, 0.38), (2.675, 2.67)])
def test_total_rounds_half_even_on_the_exact_value(per_contract, expected):
    assert charged([trade("1", "0", "0", 1)], futures={"x": comm(open_vol=per_contract)})[0] \
        == expected


def test_only_the_total_is_rounded():
    trades = [trade("1", "0", "0", 1), trade("2", "0", "0", 1, InstrumentID="y")]
    rates = {"x": comm(open_vol=0.004), "y": comm(open_vol=0.004)}
    assert charged(trades, BOOK_INSTRUMENTS, rates)[0] == 0.01


def test_one_rate_lookup_per_instrument():
    trades = [trade(str(i), "0", "0", 1) for i in range(3)]
    assert charged(trades) == (3.0, ["futures:x"])


def test_trade_of_an_instrument_without_record_is_charged_nothing():
    trades = [trade("1", "0", "0", 1), trade("2", "0", "0", 1, InstrumentID="zz")]
    assert charged(trades) == (1.0, ["futures:x"])

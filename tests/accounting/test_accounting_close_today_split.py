"""Close commission of one position side off SHFE and INE: the side's trades replayed in the order
they happened, each close split into contracts opened today and contracts carried from earlier
days. 3 per contract closed from earlier days, 6 per contract closed today."""

import pytest

from accounting_helpers import acc, comm, trade

RATES = comm(close_vol=3, today_vol=6)


def long_side(trades, TradeID="", rates=RATES):
    return acc.calculate_trade_commission(trades, "0", "0", TradeID, 10, rates)


def short_side(trades, TradeID="", rates=RATES):
    return acc.calculate_trade_commission(trades, "1", "0", TradeID, 10, rates)


def test_close_beyond_todays_opens_is_split():
    trades = [trade("1", "0", "0", 2, TradeTime="09:01:00"),
              trade("2", "1", "1", 5, TradeTime="09:05:00")]
    assert long_side(trades) == 2 * 6 + 3 * 3
    assert short_side(trades) == 0


# Every earlier close of the side counts against its opens in full, also one made before any
# open: the close of 3 finds 3 opened and 2 closed before it, so only 1 contract is today's.
CARRIED = [trade("101", "1", "1", 2, TradeTime="09:00:00"),
           trade("102", "0", "0", 3, TradeTime="09:10:00"),
           trade("103", "1", "1", 3, TradeTime="09:20:00")]


@pytest.mark.parametrize("side, TradeID, expected", [
    (long_side, "", 18.0),
    (long_side, "103", 12.0),     # 1 x 6 + 2 x 3
    (long_side, "101", 6.0),      # nothing opened yet: 2 x 3
    (long_side, "102", 0),        # an open is not priced here, nor does it give the side's total
    (short_side, "103", 0),
])
def test_every_earlier_close_counts_against_the_opens(side, TradeID, expected):
    assert side(CARRIED, TradeID) == expected


def test_todays_contracts_are_used_up_by_earlier_closes():
    trades = [trade("1", "0", "0", 1, TradeTime="09:00:00"),
              trade("2", "1", "1", 1, TradeTime="09:01:00"),
              trade("3", "1", "1", 1, TradeTime="09:02:00")]
    assert long_side(trades) == 6 + 3


def test_no_date_is_compared():
    # A book over several days: every open counts as today's, every earlier close against it.
    trades = [trade("1", "0", "0", 2, TradeDate="20260105", TradingDay="20260105"),
              trade("2", "1", "1", 1, TradeDate="20260105", TradeTime="10:00:00",
                    TradingDay="20260105"),
              trade("3", "0", "0", 1, TradeDate="20260106", TradingDay="20260106"),
              trade("4", "1", "1", 3, TradeDate="20260106", TradeTime="10:00:00",
                    TradingDay="20260106")]
    assert long_side(trades, "2") == 6
    assert long_side(trades, "4") == 2 * 6 + 1 * 3


@pytest.mark.parametrize("open_id, close_id, expected", [
    ("205", "204", 3.0),          # same second: the lower trade number came first
    ("204", "205", 6.0),
    ("  205", "204 ", 3.0),       # blanks do not count
    ("99999999999999999999", "100000000000000000000", 6.0),  # numbers past 64 bits
])
def test_trades_of_one_second_go_by_trade_number(open_id, close_id, expected):
    trades = [trade(close_id, "1", "1", 1, TradeTime="09:30:00"),
              trade(open_id, "0", "0", 1, TradeTime="09:30:00")]
    assert long_side(trades) == expected


def test_close_without_time_counts_from_midnight():
    trades = [trade("1", "0", "0", 1, TradeTime="09:00:00"), trade("2", "1", "1", 1, TradeTime="")]
    assert long_side(trades) == 3.0


def test_close_flag_does_not_choose_the_rates():
    trades = [trade("1", "0", "0", 4, TradeTime="09:00:00"),
              trade("2", "1", "3", 1, TradeTime="09:01:00"),
              trade("3", "1", "4", 2, TradeTime="09:02:00"),
              trade("4", "1", "1", 3, TradeTime="09:03:00")]
    assert long_side(trades) == 1 * 6 + 2 * 6 + (1 * 6 + 2 * 3)


def test_side_with_opens_only_or_foreign_trade_id_is_zero():
    opens = [trade("1", "0", "0", 2), trade("2", "1", "1", 1, TradeTime="09:05:00")]
    assert long_side(opens[:1]) == 0.0
    assert short_side(opens, "2") == 0


def test_by_money_rates_at_the_close_price():
    rates = comm(close_money=0.0001, today_money=0.0002)
    trades = [trade("1", "1", "0", 2, 4000.0, TradeTime="09:00:00"),
              trade("2", "0", "1", 3, 4000.0, TradeTime="09:01:00")]
    assert short_side(trades, rates=rates) == 2 * 8.0 + 1 * 4.0


@pytest.mark.parametrize("field, value, message", [
    ("TradeDate", "2026-01-05", "does not match format"),
    ("TradeDate", "20260230", "does not match format"),
    ("TradeTime", "9:61:00", "does not match format"),
    ("TradeID", "12a", "invalid literal for int"),
])
def test_unreadable_trade_fails_with_its_value(field, value, message):
    bad = dict(trade("2", "1", "1", 1), **{field: value})
    with pytest.raises(ValueError, match=message):
        long_side([trade("1", "0", "0", 1), bad])

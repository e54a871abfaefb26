"""Opening fills: the new detail of a single-leg trade, and the leg detail and combination
detail of a leg of a combination order."""

import pytest

from trade_booking_helpers import TODAY, booking, instrument, trade

RATES = dict(margin_rate_long=0.1, margin_rate_short=0.2, margin_volume_long=0.0,
             margin_volume_short=5.0)


@pytest.mark.parametrize("exchange,first", [("DCE", 2), ("GFEX", 2), ("SHFE", 0), ("CZCE", 0)])
def test_buy_opening(exchange, first):
    t = trade("0", "0", 2, 3500.0, ExchangeID=exchange, TradingDay="20260106")
    out = booking.open_fill({}, t, instrument(ExchangeID=exchange, LongMarginRatio=0.08), RATES)
    assert out["stored"]
    (k, d), = out["details"].items()
    assert k == "x20260106" + "0" + "900" + "0"
    assert (d["Margin"], d["ExchMargin"], d["MarginRateByMoney"]) == (7000.0, 5600.0, 0.1)
    assert d["OpenPrice"] == d["LastSettlementPrice"] == d["SettlementPrice"] == 3500.0
    assert (d["OpenDate"], d["TradingDay"], d["Volume"]) == ("20260106", "20260106", 2)
    assert d["TimeFirstVolume"] == first
    assert d["CloseProfitByDate"] == d["PositionProfitByTrade"] == 0.0


@pytest.mark.parametrize("direction,margin", [("0", 0.0), ("1", 3 * 40.0)],
                         ids=["bought", "sold"])
def test_option_opening(direction, margin):
    out = booking.open_fill({}, trade(direction, "0", 3, 5.0),
                            instrument(OptionsType="1"), RATES, option_margin=40.0)
    (d,) = out["details"].values()
    assert (d["Margin"], d["ExchMargin"]) == (margin, margin)


def test_short_futures_opening_adds_the_per_lot_margin():
    out = booking.open_fill({}, trade("1", "0", 2, 100.0),
                            instrument(ShortMarginRatio=0.1), RATES)
    (d,) = out["details"].values()
    assert d["Margin"] == 2 * (100.0 * 10 * 0.2 + 5.0)
    assert d["ExchMargin"] == 2 * (100.0 * 10 * 0.1)
    assert (d["MarginRateByMoney"], d["MarginRateByVolume"]) == (0.2, 5.0)


def test_trade_booked_twice_keeps_the_first_detail():
    first = booking.open_fill({}, trade("0", "0", 2, 100.0), instrument(), RATES)
    again = booking.open_fill(first["details"], trade("0", "0", 9, 1.0), instrument(), RATES)
    assert not again["stored"] and again["details"] == first["details"]


def test_leg_of_combination_order():
    t = trade("1", "0", 1, 100.0, ExchangeID="DCE", TradeType="4")
    out = booking.open_leg_fill({}, {}, t, instrument(ExchangeID="DCE", ShortMarginRatio=0.1),
                                RATES, 0.0, "77", "SP x&y", 1)
    (d,) = out["details"].values()
    assert (d["TradeType"], d["Margin"], d["ExchMargin"]) == ("4", 0.0, 0.0)
    (k, c), = out["combine_details"].items()
    assert k == out["mk_combin"] == "77" + TODAY + "1" + "900"
    assert (c["LegID"], c["TotalAmt"], c["TradeGroupID"], c["CombInstrumentID"]) == (
        1, 1, 77, "SP x&y")
    # One money rate for the combination, the long side's, and no margin until the batch ends.
    assert (c["MarginRateByMoney"], c["MarginRateByVolume"], c["Margin"]) == (0.1, 0.0, 0.0)
    assert out["Margin"] == 100.0 * 10 * 0.2 + 5.0

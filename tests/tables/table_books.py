"""Books for the table forms of the position record, with only the keys the forms read, over the
test-only binding: no session, no exchange."""

import math

from velmora.libs._coretest import tables as T

# The position suite's records: instruments, quotes, and combinations with the leg details
# behind them.
from position_helpers import (EARLIER, TODAY, combination, instrument,  # noqa: F401
                              instruments, quote)

SPREAD = "SP m2601&m2605"

POSITION_KEYS = [
    "pos_long", "pos_long_today", "pos_long_his", "open_price_long", "position_price_long",
    "long_frozen_today", "long_frozen_his", "pos_short", "pos_short_today", "pos_short_his",
    "open_price_short", "position_price_short", "short_frozen_today", "short_frozen_his",
    "position_profit_long", "float_profit_long", "position_profit_short", "float_profit_short",
    "margin", "exch_margin", "margin_long", "margin_short", "margin_rate_long",
    "margin_rate_short", "margin_volume_long", "margin_volume_short", "instrument_id",
    "exchange_id", "InstrumentID", "ExchangeID", "ins_class", "strike_price", "OpenRatioByMoney",
    "OpenRatioByVolume", "CloseRatioByMoney", "CloseRatioByVolume", "CloseTodayRatioByMoney",
    "CloseTodayRatioByVolume"]
TABLE_POSITION_KEYS = [
    "pos_long", "pos_long_today", "pos_long_his", "open_price_long", "position_price_long",
    "pos_short", "pos_short_today", "pos_short_his", "open_price_short", "position_price_short",
    "position_profit_long", "float_profit_long", "position_profit_short", "float_profit_short",
    "margin", "exch_margin", "margin_long", "margin_short", "margin_rate_long",
    "margin_rate_short", "margin_volume_long", "margin_volume_short", "instrument_id",
    "exchange_id", "ins_class", "strike_price", "short_frozen_today", "long_frozen_today",
    "short_frozen_his", "long_frozen_his", "OpenRatioByMoney", "OpenRatioByVolume",
    "CloseRatioByMoney", "CloseRatioByVolume", "CloseTodayRatioByMoney",
    "CloseTodayRatioByVolume"]
STRIKE_KEYS = ["StrikeRatioByMoney", "StrikeRatioByVolume"]
PROFITS = ["position_profit_long", "float_profit_long", "position_profit_short",
           "float_profit_short"]


def detail(InstrumentID, Direction, Volume, OpenPrice, OpenDate=EARLIER, LastSettlementPrice=None,
           TradeID="1", TradeType="0", Margin=0.0, ExchMargin=0.0, TimeFirstVolume=None):
    return dict(InstrumentID=InstrumentID, Direction=Direction, Volume=Volume,
                TimeFirstVolume=Volume if TimeFirstVolume is None else TimeFirstVolume,
                OpenPrice=OpenPrice, OpenDate=OpenDate, TradeID=TradeID, TradeType=TradeType,
                LastSettlementPrice=OpenPrice if LastSettlementPrice is None
                else LastSettlementPrice, Margin=Margin, ExchMargin=ExchMargin)


def books(ins, **kw):
    kw.setdefault("TradingDay", TODAY)
    return T.Books(ins, **kw)


def same(a, b):
    """Equal; NaN equal to NaN, floats to the last few digits (the forms add in their own
    order)."""
    if isinstance(a, float) and isinstance(b, float):
        return (math.isnan(a) and math.isnan(b)) or math.isclose(a, b, rel_tol=1e-9, abs_tol=1e-9)
    return a == b and type(a) is type(b)

"""Books for the table forms of the position record, with only the keys the forms read, over the
test-only binding: no session, no exchange."""

import math

from velmora.libs._coretest import tables as T

TODAY, EARLIER = "20261212", "20261201"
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


def instrument(InstrumentID, VolumeMultiple=10, ExchangeID="SHFE", OptionsType="",
               StrikePrice=0.0, LongMarginRatio=0.1, ShortMarginRatio=0.11):
    return dict(InstrumentID=InstrumentID, VolumeMultiple=VolumeMultiple, ExchangeID=ExchangeID,
                OptionsType=OptionsType, StrikePrice=StrikePrice, LongMarginRatio=LongMarginRatio,
                ShortMarginRatio=ShortMarginRatio)


def instruments(*records):
    return {r["InstrumentID"]: r for r in records}


def detail(InstrumentID, Direction, Volume, OpenPrice, OpenDate=EARLIER, LastSettlementPrice=None,
           TradeID="1", TradeType="0", Margin=0.0, ExchMargin=0.0, TimeFirstVolume=None):
    return dict(InstrumentID=InstrumentID, Direction=Direction, Volume=Volume,
                TimeFirstVolume=Volume if TimeFirstVolume is None else TimeFirstVolume,
                OpenPrice=OpenPrice, OpenDate=OpenDate, TradeID=TradeID, TradeType=TradeType,
                LastSettlementPrice=OpenPrice if LastSettlementPrice is None
                else LastSettlementPrice, Margin=Margin, ExchMargin=ExchMargin)


def combination(spread, com_trade_id, legs, OpenDate=EARLIER):
    """The combination-detail records of one combination and the leg details behind them:
    legs = [(leg id, direction, lots, open price, last settlement price, margin), ...]."""
    combine, backing = {}, []
    for leg_id, (ins, direction, lots, price, settle, margin) in enumerate(legs):
        trade_id = f"{com_trade_id}{leg_id}"
        combine[f"{com_trade_id}{OpenDate}{leg_id}{trade_id}"] = dict(
            CombInstrumentID=spread, ComTradeID=com_trade_id, LegID=leg_id, InstrumentID=ins,
            OpenDate=OpenDate, Direction=direction, TradeID=trade_id, TotalAmt=lots,
            Margin=margin, ExchMargin=margin / 2)
        backing.append(detail(ins, direction, lots, price, OpenDate, settle, TradeID=trade_id,
                              TradeType="4"))
    return combine, backing


def quote(LastPrice=math.nan, LowerLimitPrice=0.0, UpperLimitPrice=1e9, PreSettlementPrice=0.0,
          BidPrice1=math.nan, AskPrice1=math.nan, BidVolume1=1, AskVolume1=1):
    return dict(LastPrice=LastPrice, LowerLimitPrice=LowerLimitPrice,
                UpperLimitPrice=UpperLimitPrice, PreSettlementPrice=PreSettlementPrice,
                BidPrice1=BidPrice1, AskPrice1=AskPrice1, BidVolume1=BidVolume1,
                AskVolume1=AskVolume1)


def books(ins, **kw):
    kw.setdefault("TradingDay", TODAY)
    return T.Books(ins, **kw)


def same(a, b):
    """Equal; NaN equal to NaN, floats to the last few digits (the forms add in their own
    order)."""
    if isinstance(a, float) and isinstance(b, float):
        return (math.isnan(a) and math.isnan(b)) or math.isclose(a, b, rel_tol=1e-9, abs_tol=1e-9)
    return a == b and type(a) is type(b)

"""Records for the position rules, with only the keys the rules read, and books built from them."""

import math

from velmora.libs._coretest import positions as P

TODAY, EARLIER = "20261212", "20261201"

KEYS = ["pos_long", "pos_long_today", "pos_long_his", "open_price_long", "position_price_long",
        "long_frozen_today", "long_frozen_his", "pos_short", "pos_short_today", "pos_short_his",
        "open_price_short", "position_price_short", "short_frozen_today", "short_frozen_his",
        "position_profit_long", "float_profit_long", "position_profit_short",
        "float_profit_short", "margin", "exch_margin", "margin_long", "margin_short",
        "margin_rate_long", "margin_rate_short", "margin_volume_long", "margin_volume_short",
        "instrument_id", "exchange_id", "InstrumentID", "ExchangeID", "ins_class",
        "strike_price", "OpenRatioByMoney", "OpenRatioByVolume", "CloseRatioByMoney",
        "CloseRatioByVolume", "CloseTodayRatioByMoney", "CloseTodayRatioByVolume"]
STRIKE_KEYS = ["StrikeRatioByMoney", "StrikeRatioByVolume"]
PROFITS = ["position_profit_long", "float_profit_long", "position_profit_short",
           "float_profit_short"]


def instrument(InstrumentID, VolumeMultiple=10, ExchangeID="SHFE", OptionsType="",
               StrikePrice=0.0, LongMarginRatio=0.1, ShortMarginRatio=0.11, **extra):
    return dict(InstrumentID=InstrumentID, VolumeMultiple=VolumeMultiple, ExchangeID=ExchangeID,
                OptionsType=OptionsType, StrikePrice=StrikePrice, LongMarginRatio=LongMarginRatio,
                ShortMarginRatio=ShortMarginRatio, **extra)


def instruments(*records):
    return {r["InstrumentID"]: r for r in records}


def detail(InstrumentID, Direction, Volume, OpenPrice, OpenDate=EARLIER, LastSettlementPrice=None,
           TradeID="1", TradeType="0", Margin=0.0, ExchMargin=0.0, TimeFirstVolume=0):
    return dict(InstrumentID=InstrumentID, Direction=Direction, Volume=Volume,
                OpenPrice=OpenPrice, OpenDate=OpenDate, TradeID=TradeID, TradeType=TradeType,
                LastSettlementPrice=OpenPrice if LastSettlementPrice is None
                else LastSettlementPrice, Margin=Margin, ExchMargin=ExchMargin,
                TimeFirstVolume=TimeFirstVolume)


def details(*records):
    """The detail book, each record under its own key."""
    return {r["InstrumentID"] + r["OpenDate"] + r["Direction"] + r["TradeID"] + r["TradeType"]: r
            for r in records}


def quote(LastPrice=math.nan, LowerLimitPrice=0.0, UpperLimitPrice=1e9, PreSettlementPrice=0.0,
          BidPrice1=math.nan, AskPrice1=math.nan):
    return dict(LastPrice=LastPrice, LowerLimitPrice=LowerLimitPrice,
                UpperLimitPrice=UpperLimitPrice, PreSettlementPrice=PreSettlementPrice,
                BidPrice1=BidPrice1, AskPrice1=AskPrice1)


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


def books(ins, **kw):
    kw.setdefault("TradingDay", TODAY)
    return P.Books(ins, **kw)


def position(ins, InstrumentID, **kw):
    """The record of InstrumentID over books made of ins and kw."""
    return books(ins, **kw).position(InstrumentID)["result"]


def same(a, b):
    """Equal, NaN equal to NaN."""
    return a == b or (isinstance(a, float) and isinstance(b, float) and math.isnan(a)
                      and math.isnan(b))

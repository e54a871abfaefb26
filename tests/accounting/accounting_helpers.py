"""Records for the accounting rules, built with only the keys the rules read."""

from velmora.libs._coretest import accounting as acc  # noqa: F401


def instrument(VolumeMultiple=10, ExchangeID="DCE", OptionsType="", UnderlyingInstrID="", **extra):
    return dict(VolumeMultiple=VolumeMultiple, ExchangeID=ExchangeID, OptionsType=OptionsType,
                UnderlyingInstrID=UnderlyingInstrID, **extra)


def comm(open_money=0.0, open_vol=0.0, close_money=0.0, close_vol=0.0, today_money=0.0,
         today_vol=0.0):
    return dict(OpenRatioByMoney=open_money, OpenRatioByVolume=open_vol,
                CloseRatioByMoney=close_money, CloseRatioByVolume=close_vol,
                CloseTodayRatioByMoney=today_money, CloseTodayRatioByVolume=today_vol)


def margin(long_money=0.0, short_money=0.0, long_vol=0.0, short_vol=0.0):
    return dict(LongMarginRatioByMoney=long_money, ShortMarginRatioByMoney=short_money,
                LongMarginRatioByVolume=long_vol, ShortMarginRatioByVolume=short_vol)


def trade(TradeID, Direction, OffsetFlag, Volume, Price=1.0, TradeTime="09:00:00",
          InstrumentID="x", ExchangeID="DCE", TradeDate="20260105", OrderSysID="1",
          TradingDay=""):
    return dict(TradeID=TradeID, Direction=Direction, OffsetFlag=OffsetFlag, Volume=Volume,
                Price=Price, TradeTime=TradeTime, TradeDate=TradeDate, TradingDay=TradingDay,
                InstrumentID=InstrumentID,
                ExchangeID=ExchangeID, OrderSysID=OrderSysID,
                trade_id=f"{ExchangeID}_{OrderSysID}_{TradeID}")


def order(InstrumentID="x", Direction="0", CombOffsetFlag="0", VolumeTotal=1, LimitPrice=100.0,
          OrderStatus="3", ExchangeID="DCE", **extra):
    extra.setdefault("VolumeTotalOriginal", VolumeTotal)
    return dict(InstrumentID=InstrumentID, Direction=Direction, CombOffsetFlag=CombOffsetFlag,
                VolumeTotal=VolumeTotal, LimitPrice=LimitPrice, OrderStatus=OrderStatus,
                ExchangeID=ExchangeID, **extra)


def quote(LastPrice, Volume=1, PreSettlementPrice=0.0):
    return dict(LastPrice=LastPrice, Volume=Volume, PreSettlementPrice=PreSettlementPrice)

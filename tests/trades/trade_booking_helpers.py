"""Books for the trade-booking rules, built with only the keys the rules read."""

from velmora.libs._coretest import trades as booking  # noqa: F401

TODAY = "20260105"
EARLIER = "20260102"


def instrument(InstrumentID="x", ExchangeID="SHFE", VolumeMultiple=10, OptionsType="",
               LongMarginRatio=0.0, ShortMarginRatio=0.0):
    return dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, VolumeMultiple=VolumeMultiple,
                OptionsType=OptionsType, LongMarginRatio=LongMarginRatio,
                ShortMarginRatio=ShortMarginRatio)


def detail(TradeID, OpenDate, Volume, OpenPrice, Direction="0", InstrumentID="x",
           ExchangeID="SHFE", LastSettlementPrice=None, Margin=0.0, ExchMargin=0.0,
           PositionProfitByDate=0.0, PositionProfitByTrade=0.0, TimeFirstVolume=0, TradeType="0",
           **extra):
    return dict(TradeID=TradeID, OpenDate=OpenDate, Volume=Volume, OpenPrice=OpenPrice,
                Direction=Direction, InstrumentID=InstrumentID, ExchangeID=ExchangeID,
                LastSettlementPrice=OpenPrice if LastSettlementPrice is None
                else LastSettlementPrice,
                SettlementPrice=OpenPrice, Margin=Margin, ExchMargin=ExchMargin,
                PositionProfitByDate=PositionProfitByDate,
                PositionProfitByTrade=PositionProfitByTrade, CloseProfitByDate=0.0,
                CloseProfitByTrade=0.0, TimeFirstVolume=TimeFirstVolume, TradeType=TradeType,
                TradingDay=OpenDate, **extra)


def key(d):
    return d["InstrumentID"] + d["OpenDate"] + d["Direction"] + d["TradeID"] + d["TradeType"]


def book(*details):
    return {key(d): d for d in details}


def combine(ComTradeID, LegID, leg_detail, TotalAmt, CombInstrumentID="SP x&y", Margin=0.0,
            ExchMargin=0.0):
    return dict(ComTradeID=ComTradeID, LegID=LegID, InstrumentID=leg_detail["InstrumentID"],
                OpenDate=leg_detail["OpenDate"], Direction=leg_detail["Direction"],
                TradeID=leg_detail["TradeID"], ExchangeID=leg_detail["ExchangeID"],
                TotalAmt=TotalAmt, CombInstrumentID=CombInstrumentID, Margin=Margin,
                ExchMargin=ExchMargin, TradingDay=leg_detail["OpenDate"])


def combine_book(*cs):
    return {c["ComTradeID"] + c["OpenDate"] + str(c["LegID"]) + c["TradeID"]: c for c in cs}


def trade(Direction, OffsetFlag, Volume, Price, InstrumentID="x", ExchangeID="SHFE",
          TradeID="900", TradeType="0", TradingDay=TODAY):
    return dict(Direction=Direction, OffsetFlag=OffsetFlag, Volume=Volume, Price=Price,
                InstrumentID=InstrumentID, ExchangeID=ExchangeID, TradeID=TradeID,
                TradeType=TradeType, TradingDay=TradingDay, TradeDate=TradingDay,
                BrokerID="b", InvestorID="u", HedgeFlag="1", SettlementID=1)

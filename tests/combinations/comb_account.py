"""The paper account of the combination tests: a DCE calendar spread's two legs held as single
legs, a leg of no combination, and the exchange's comb-leg table."""

SP = "SP a2405&a2409"          # listed: in the instrument table
SP_NEXT = "SP a2409&a2501"     # a combination leg two also belongs to
DAY = "20261212"


def future(InstrumentID, ExchangeID="DCE", **kw):
    return dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, ProductID=InstrumentID[:1],
                ProductClass="1", VolumeMultiple=10, PriceTick=1.0, LongMarginRatio=0.08,
                ShortMarginRatio=0.09, **kw)


INSTRUMENTS = [future("a2405"), future("a2409"), future("a2501"), future("b2405"),
               future("rb2405", "SHFE"),
               dict(future(SP), ProductClass="3")]


def held(InstrumentID, Direction, TradeID, Volume, OpenPrice, ExchangeID="DCE", TradeType="0"):
    return dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, Direction=Direction,
                OpenDate="20261211", TradeID=TradeID, Volume=Volume, TimeFirstVolume=Volume,
                OpenPrice=OpenPrice, TradeType=TradeType, TradingDay=DAY, HedgeFlag="1",
                LastSettlementPrice=OpenPrice, SettlementPrice=OpenPrice)


# Leg one long, leg two short: what a bought calendar spread is made of.
DETAILS = [held("a2405", "0", "11", 3, 3000.0), held("a2409", "1", "12", 3, 2900.0),
           held("b2405", "0", "13", 1, 4000.0)]


def comb_leg(CombInstrumentID, LegID, LegInstrumentID, Direction):
    return dict(CombInstrumentID=CombInstrumentID, LegID=LegID, LegInstrumentID=LegInstrumentID,
                Direction=Direction, LegMultiple=1)


COMB_LEGS = [comb_leg(SP, 0, "a2405", "0"), comb_leg(SP, 1, "a2409", "1"),
             comb_leg(SP_NEXT, 0, "a2409", "0"), comb_leg(SP_NEXT, 1, "a2501", "1")]

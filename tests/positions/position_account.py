"""The paper account of the position cache tests: futures on two exchanges, an option and a
listed spread, and the details held in them."""

from position_helpers import EARLIER, TODAY

SPREAD = "SP m2601&m2605"

INSTRUMENTS = [
    dict(InstrumentID="rb2601", ExchangeID="SHFE", ProductID="rb", ProductClass="1",
         VolumeMultiple=10, PriceTick=1.0, LongMarginRatio=0.1, ShortMarginRatio=0.11),
    dict(InstrumentID="rb2605", ExchangeID="SHFE", ProductID="rb", ProductClass="1",
         VolumeMultiple=10, PriceTick=1.0, LongMarginRatio=0.1, ShortMarginRatio=0.11),
    dict(InstrumentID="m2601", ExchangeID="DCE", ProductID="m", ProductClass="1",
         VolumeMultiple=10, PriceTick=1.0, LongMarginRatio=0.08, ShortMarginRatio=0.09),
    dict(InstrumentID="m2605", ExchangeID="DCE", ProductID="m", ProductClass="1",
         VolumeMultiple=10, PriceTick=1.0, LongMarginRatio=0.08, ShortMarginRatio=0.09),
    dict(InstrumentID=SPREAD, ExchangeID="DCE", ProductID="SP", ProductClass="3",
         VolumeMultiple=10, PriceTick=1.0),
    dict(InstrumentID="m2601-C-3000", ExchangeID="DCE", ProductID="m_o", ProductClass="2",
         OptionsType="1", StrikePrice=3000.0, UnderlyingInstrID="m2601", VolumeMultiple=10,
         PriceTick=0.5),
]


def held(InstrumentID, ExchangeID, Direction, OpenDate, TradeID, Volume, OpenPrice, **kw):
    return dict(dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, Direction=Direction,
                     OpenDate=OpenDate, TradeID=TradeID, Volume=Volume, OpenPrice=OpenPrice,
                     TradeType="0", TradingDay=TODAY, HedgeFlag="1",
                     LastSettlementPrice=OpenPrice + 10.0, SettlementPrice=OpenPrice + 10.0),
                **kw)


DETAILS = [
    held("rb2601", "SHFE", "0", EARLIER, "1", 2, 3500.0),
    held("rb2601", "SHFE", "0", TODAY, "2", 1, 3530.0),
    # Dalian: of 3 lots, 2 are still open counted in the order of opening
    held("m2601", "DCE", "1", EARLIER, "3", 3, 2900.0, TimeFirstVolume=2),
    held("m2601-C-3000", "DCE", "1", EARLIER, "4", 1, 50.0),
]


def drain(chan):
    """Everything on the channel now."""
    items = []
    while not chan.empty():
        items.append(chan.get_nowait())
    return items

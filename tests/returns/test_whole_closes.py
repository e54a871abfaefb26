"""A close booked by a live session whole, beside combinations the close order cannot rank (a
second leg without an instrument record, an id without a blank): the plain lots and the
combinations the exchange unwinds first are taken, the others stay as they were."""

import pytest

from velmora.libs import thosttraderapi as td

from live_session import log_text, wait_for

TODAY, EARLIER = "20261212", "20261211"
LEGS = {"m2601": "m", "jm2601": "jm", "y2601": "y"}


@pytest.fixture
def instruments():
    return [dict(InstrumentID=i, ExchangeID="DCE", ProductID=p, ProductClass="1",
                 VolumeMultiple=10, PriceTick=1.0) for i, p in LEGS.items()]


def detail(InstrumentID, TradeID, Volume, OpenPrice, Direction="0", OpenDate=EARLIER,
           TradeType="0"):
    return dict(InstrumentID=InstrumentID, ExchangeID="DCE", TradeID=TradeID, OpenDate=OpenDate,
                TradingDay=OpenDate, Direction=Direction, Volume=Volume,
                TimeFirstVolume=Volume, OpenPrice=OpenPrice,
                SettlementPrice=OpenPrice, LastSettlementPrice=OpenPrice, TradeType=TradeType,
                Margin=0.0, ExchMargin=0.0, PositionProfitByDate=0.0,
                PositionProfitByTrade=0.0, CloseProfitByDate=0.0, CloseProfitByTrade=0.0)


def dkey(d):
    return d["InstrumentID"] + d["OpenDate"] + d["Direction"] + d["TradeID"] + d["TradeType"]


def combine(ComTradeID, LegID, leg, CombInstrumentID):
    return dict(ComTradeID=ComTradeID, LegID=LegID, InstrumentID=leg["InstrumentID"],
                OpenDate=leg["OpenDate"], Direction=leg["Direction"], TradeID=leg["TradeID"],
                ExchangeID="DCE", TradingDay=leg["OpenDate"], TotalAmt=leg["Volume"],
                CombInstrumentID=CombInstrumentID, Margin=0.0, ExchMargin=0.0)


def ckey(c):
    return c["ComTradeID"] + c["OpenDate"] + str(c["LegID"]) + c["TradeID"]


def books(newer, partner):
    """A plain long m2601 detail (2 lots), an older combination SP m2601&jm2601 and a newer one
    of m2601 (3 lots each) whose id or second leg the close order cannot rank."""
    plain = detail("m2601", "1", 2, 100.0)
    m7, jm7 = (detail("m2601", "11", 3, 100.0, TradeType="4"),
               detail("jm2601", "21", 3, 100.0, "1", TradeType="4"))
    m8, other = (detail("m2601", "12", 3, 100.0, OpenDate=TODAY, TradeType="4"),
                 detail(partner, "22", 3, 100.0, "1", OpenDate=TODAY, TradeType="4"))
    combos = [combine("7", 0, m7, "SP m2601&jm2601"), combine("7", 1, jm7, "SP m2601&jm2601"),
              combine("8", 0, m8, newer), combine("8", 1, other, newer)]
    return [plain, m7, jm7, m8, other], combos


def trade(TradeID, InstrumentID, Direction, Volume, Price, TradeType="0"):
    return td.CThostFtdcTradeField(
        ExchangeID="DCE", OrderSysID="  77", TradeID=TradeID, InstrumentID=InstrumentID,
        Direction=Direction, OffsetFlag="1", Price=Price, Volume=Volume, TradeType=TradeType,
        TradeDate=TODAY, TradeTime="09:30:00", TradingDay=TODAY, HedgeFlag="1")


def book(api, details, combos, InstrumentID, volume, trades):
    api._PositionDetailDict = {dkey(d): d for d in details}
    api._PositionCombineDetailDict = {ckey(c): c for c in combos}
    api.OnRtnOrder(td.CThostFtdcOrderField(
        FrontID=9, SessionID=9, OrderRef="5", InstrumentID=InstrumentID, ExchangeID="DCE",
        OrderSysID="  77", OrderStatus="0", Direction="1", CombOffsetFlag="1",
        VolumeTotalOriginal=volume, VolumeTraded=volume, VolumeTotal=0))
    assert wait_for(lambda: "9_9_5" in api._OrderDict)
    for t in trades:
        api.OnRtnTrade(t)
    assert wait_for(lambda: "DCE_  77_9" in api._TradeDict)


@pytest.mark.parametrize("newer, partner", [("SP m2601&zz2601", "zz2601"),
                                            ("m2601&y2601", "y2601")])
def test_a_close_passes_over_a_combination_it_cannot_rank(start, newer, partner):
    api = start()
    details, combos = books(newer, partner)
    plain, m7, jm7, m8, other = details
    book(api, details, combos, "m2601", 5, [trade("9", "m2601", "1", 5, 110.0)])
    # Booked: the plain lots, then the older combination; the newer one as it was.
    assert wait_for(lambda: api._PositionDetailDict[dkey(plain)]["Volume"] == 0)
    d, c = api._PositionDetailDict, api._PositionCombineDetailDict
    assert (d[dkey(m7)]["Volume"], d[dkey(m8)]["Volume"]) == (0, 3)
    assert [c[ckey(x)]["TotalAmt"] for x in combos] == [0, 0, 3, 3]
    assert d[dkey(dict(jm7, TradeType="0"))]["Volume"] == 3
    assert d[dkey(m7)]["CloseProfitByDate"] == pytest.approx(3 * 10.0 * 10)
    assert "记账出错" not in log_text(api)


def test_a_spread_close_plain_details_cover_is_booked_beside_such_a_combination(start):
    api = start()
    details, combos = books("SP m2601&zz2601", "zz2601")
    y = detail("y2601", "31", 3, 90.0, "1")
    book(api, details + [y], combos, "SP m2601&y2601", 2,
         [trade("9", "m2601", "1", 2, 110.0, "4"), trade("10", "y2601", "0", 2, 80.0, "4")])
    assert wait_for(lambda: api._PositionDetailDict[dkey(y)]["Volume"] == 1)
    assert api._PositionDetailDict[dkey(details[0])]["Volume"] == 0
    assert [c["TotalAmt"] for c in api._PositionCombineDetailDict.values()] == [3, 3, 3, 3]

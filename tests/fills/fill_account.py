"""The small paper account of the fill tests and bench/fill_reliability.py: one Shanghai and
one Dalian future, each with lots held from an earlier day, their rates and quotes."""

from velmora import linkwell, paper

from live_session import BROKER, PASSWORD, USER

DAY, EARLIER = "20261212", "20261201"
# InstrumentID: (exchange, last price)
MARKET = {"rb2601": ("SHFE", 3500.0), "m2605": ("DCE", 2900.0)}
INSTRUMENTS = [dict(InstrumentID=iid, ExchangeID=ex, ProductID=iid[:-4], ProductClass="1",
                    VolumeMultiple=10, PriceTick=1.0, LongMarginRatio=0.1, ShortMarginRatio=0.1,
                    MaxLimitOrderVolume=500, MinLimitOrderVolume=1, ExpireDate="20260115")
               for iid, (ex, _) in MARKET.items()]
HELD = [dict(InstrumentID=iid, ExchangeID=ex, Direction="0", OpenDate=EARLIER,
             TradeID=f"      {n}", Volume=3, OpenPrice=price - 50.0, TradeType="0",
             TradingDay=DAY, HedgeFlag="1", LastSettlementPrice=price - 20.0,
             SettlementPrice=price - 20.0, TimeFirstVolume=3 if ex == "DCE" else 0)
        for n, (iid, (ex, price)) in enumerate(MARKET.items(), 101)]


def quote(iid, depth=50):
    ex, p = MARKET[iid]
    return dict(InstrumentID=iid, ExchangeID=ex, LastPrice=p, BidPrice1=p - 1, BidVolume1=depth,
                AskPrice1=p + 1, AskVolume1=depth, Volume=100, UpdateTime="09:30:00",
                PreSettlementPrice=p - 20.0, LowerLimitPrice=p * 0.9, UpperLimitPrice=p * 1.1)


def load(ex):
    ex.load_instruments(INSTRUMENTS)
    ex.load_margin_rates([dict(InstrumentID=iid[:-4], LongMarginRatioByMoney=0.12,
                               ShortMarginRatioByMoney=0.12) for iid in MARKET])
    ex.load_commission_rates([dict(InstrumentID=iid[:-4], OpenRatioByMoney=0.0001,
                                   CloseRatioByMoney=0.0001, CloseTodayRatioByMoney=0.0002)
                              for iid in MARKET])
    ex.load_position_details(USER, HELD)
    for iid in MARKET:
        ex.publish(quote(iid))



def channels():
    return {name: linkwell.ThreadChan() for name in ("rtn_queue", "ans_queue", "ans_order_queue")}


def paper_exchange(balance):
    """A paper exchange holding the account with `balance`, its day loaded."""
    ex = paper.Exchange(DAY)
    ex.add_account(BROKER, USER, PASSWORD, Balance=balance)
    load(ex)
    return ex

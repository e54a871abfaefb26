"""A deterministic paper account: a few hundred instruments on six exchanges,
futures and options, rates, positions held today and from earlier days,
combination details, and the day's orders and trades.

Used by the demo and by the start-up tests, so both exercise the same book.
"""

BROKER_ID, USER_ID, PASSWORD = "9999", "demo01", "paper-pw"
APP_ID, AUTH_CODE = "velmora_demo_1.0", "0000000000000000"
BALANCE = 2_000_000.0

# (exchange, product, multiplier, price tick, base price)
FUTURES = [
    ("SHFE", "rb", 10, 1.0, 3500.0), ("SHFE", "cu", 5, 10.0, 78000.0),
    ("SHFE", "au", 1000, 0.02, 560.0), ("DCE", "m", 10, 1.0, 3000.0),
    ("DCE", "i", 100, 0.5, 800.0), ("CZCE", "SR", 10, 1.0, 6000.0),
    ("CZCE", "TA", 5, 2.0, 5800.0), ("CFFEX", "IF", 300, 0.2, 3900.0),
    ("CFFEX", "IH", 300, 0.2, 2700.0), ("INE", "sc", 1000, 0.1, 540.0),
    ("GFEX", "si", 5, 5.0, 12000.0),
]
MONTHS = [f"27{m:02d}" for m in range(1, 13)]
# (exchange, underlying product, underlying month, option product, strike step)
OPTIONS = [
    ("SHFE", "cu", "2702", "cu_o", 1000.0), ("SHFE", "au", "2702", "au_o", 8.0),
    ("DCE", "m", "2705", "m_o", 50.0), ("CZCE", "SR", "2705", "SR_o", 100.0),
    ("CFFEX", "IF", "2701", "IO", 50.0),
]
STRIKES = 16


def future_id(exchange, product, month):
    # Zhengzhou writes the year with one digit.
    return f"{product}{month[1:]}" if exchange == "CZCE" else f"{product}{month}"


def option_id(exchange, underlying, kind, strike):
    strike = f"{strike:g}"
    if exchange in ("DCE", "CFFEX"):
        base = underlying.replace("IF", "IO") if exchange == "CFFEX" else underlying
        return f"{base}-{kind}-{strike}"
    return f"{underlying}{kind}{strike}"


def instruments():
    rows = []
    for exchange, product, mult, tick, _ in FUTURES:
        for month in MONTHS:
            iid = future_id(exchange, product, month)
            rows.append(dict(InstrumentID=iid, ExchangeID=exchange, ExchangeInstID=iid,
                             InstrumentName=iid, ProductID=product, ProductClass="1",
                             VolumeMultiple=mult, PriceTick=tick, DeliveryYear=2000 + int(month[:2]),
                             DeliveryMonth=int(month[2:]), CreateDate="20260101",
                             OpenDate="20260102", ExpireDate=f"20{month}14",
                             StartDelivDate=f"20{month}15", EndDelivDate=f"20{month}20",
                             IsTrading=1, PositionType="2", PositionDateType="1",
                             LongMarginRatio=0.1, ShortMarginRatio=0.1,
                             MaxLimitOrderVolume=500, MinLimitOrderVolume=1,
                             MaxMarketOrderVolume=100, MinMarketOrderVolume=1))
    base = {p: (mult, tick, price) for _, p, mult, tick, price in FUTURES}
    for exchange, product, month, oproduct, step in OPTIONS:
        mult, tick, price = base[product]
        underlying = future_id(exchange, product, month)
        centre = round(price / step) * step
        for k in range(STRIKES):
            strike = centre + (k - STRIKES // 2) * step
            for kind, otype in (("C", "1"), ("P", "2")):
                iid = option_id(exchange, underlying, kind, strike)
                rows.append(dict(InstrumentID=iid, ExchangeID=exchange, ExchangeInstID=iid,
                                 InstrumentName=iid, ProductID=oproduct, ProductClass="2",
                                 VolumeMultiple=mult, PriceTick=min(tick, 0.2),
                                 CreateDate="20260101", OpenDate="20260102",
                                 ExpireDate=f"20{month[:2]}{int(month[2:]) - 1:02d}10",
                                 IsTrading=1, PositionType="2", PositionDateType="1",
                                 OptionsType=otype, StrikePrice=strike,
                                 UnderlyingInstrID=underlying, UnderlyingMultiple=1.0,
                                 MaxLimitOrderVolume=100, MinLimitOrderVolume=1))
    return rows


def margin_rates():
    return [dict(InstrumentID=p, ExchangeID=e, HedgeFlag="1", LongMarginRatioByMoney=0.12,
                 ShortMarginRatioByMoney=0.12) for e, p, *_ in FUTURES]


def commission_rates():
    rows = []
    for e, p, *_ in FUTURES:
        by_money = e == "CFFEX" or p in ("rb", "cu", "i")
        rate = dict(OpenRatioByMoney=0.0001, CloseRatioByMoney=0.0001,
                    CloseTodayRatioByMoney=0.0002) if by_money else dict(
                        OpenRatioByVolume=3.0, CloseRatioByVolume=3.0, CloseTodayRatioByVolume=0.0)
        rows.append(dict(InstrumentID=p, ExchangeID=e, **rate))
    return rows


def option_trade_costs():
    return [dict(InstrumentID=o, ExchangeID=e, HedgeFlag="1", FixedMargin=5000.0,
                 MiniMargin=3000.0, Royalty=0.0) for e, _, _, o, _ in OPTIONS]


def option_commission_rates():
    return [dict(InstrumentID=o, ExchangeID=e, OpenRatioByVolume=2.0, CloseRatioByVolume=2.0,
                 CloseTodayRatioByVolume=0.0, StrikeRatioByVolume=1.0)
            for e, _, _, o, _ in OPTIONS]


def last_price(iid, by_id):
    """A fixed price per instrument: its product's base price, or a small premium for options."""
    row = by_id[iid]
    if row["ProductClass"] == "2":
        return 10.0 * (1 + sum(map(ord, iid)) % 9)
    base = {p: price for _, p, _, _, price in FUTURES}[row["ProductID"]]
    return base + row["PriceTick"] * (sum(map(ord, iid)) % 20)


def position_details(trading_day, earlier_day):
    """Held positions: (instrument, direction, open date, trade id, volume, open price)."""
    held = [("rb2705", "0", trading_day, 3), ("rb2705", "1", earlier_day, 2),
            ("cu2702", "0", earlier_day, 1), ("m2705", "1", trading_day, 5),
            ("SR705", "0", earlier_day, 4), ("IF2701", "1", earlier_day, 1),
            ("sc2703", "0", trading_day, 1), ("m2709", "0", earlier_day, 5),
            (option_id("DCE", "m2705", "C", 3000.0), "0", earlier_day, 2)]
    by_id = {r["InstrumentID"]: r for r in instruments()}
    rows = []
    for n, (iid, direction, day, volume) in enumerate(held, start=1):
        row = by_id[iid]
        rows.append(dict(InstrumentID=iid, ExchangeID=row["ExchangeID"], HedgeFlag="1",
                         Direction=direction, OpenDate=day, TradeID=f"{900000 + n:>12}",
                         Volume=volume, OpenPrice=last_price(iid, by_id) - row["PriceTick"] * 3,
                         TradingDay=trading_day, TradeType="0",
                         LastSettlementPrice=last_price(iid, by_id)))
    return rows


def combine_details(trading_day, earlier_day):
    """One Dalian calendar spread held as an exchange combination: its two legs."""
    comb = "SP m2705&m2709"
    return [dict(InstrumentID=leg, ExchangeID="DCE", HedgeFlag="1", Direction=direction,
                 OpenDate=earlier_day, TradingDay=trading_day, ComTradeID="C000001",
                 TradeID=f"{900100 + k:>12}", TotalAmt=1, LegID=k, LegMultiple=1,
                 TradeGroupID=1, CombInstrumentID=comb, Margin=36000.0)
            for k, (leg, direction) in enumerate((("m2705", "1"), ("m2709", "0")))]


def orders(trading_day):
    """The day's orders before this session: one traded in full (it opened rb2705), one resting."""
    common = dict(BrokerID=BROKER_ID, InvestorID=USER_ID, UserID=USER_ID, ExchangeID="SHFE",
                  OrderPriceType="2", CombHedgeFlag="1", TimeCondition="3", VolumeCondition="1",
                  ContingentCondition="1", ForceCloseReason="0", FrontID=1, SessionID=1,
                  InsertDate=trading_day, TradingDay=trading_day, OrderSubmitStatus="3")
    return [
        dict(common, InstrumentID="rb2705", ExchangeInstID="rb2705", OrderRef="1",
             Direction="0", CombOffsetFlag="0", LimitPrice=3510.0, VolumeTotalOriginal=3,
             VolumeTraded=3, VolumeTotal=0, OrderStatus="0", OrderSysID=f"{700001:>12}",
             InsertTime="09:05:00", StatusMsg="全部成交"),
        dict(common, InstrumentID="cu2702", ExchangeInstID="cu2702", OrderRef="2",
             Direction="1", CombOffsetFlag="0", LimitPrice=90000.0, VolumeTotalOriginal=1,
             VolumeTraded=0, VolumeTotal=1, OrderStatus="3", OrderSysID=f"{700002:>12}",
             InsertTime="09:06:00", StatusMsg="未成交"),
    ]


def trades(trading_day):
    return [dict(BrokerID=BROKER_ID, InvestorID=USER_ID, UserID=USER_ID, ExchangeID="SHFE",
                 InstrumentID="rb2705", ExchangeInstID="rb2705", OrderRef="1",
                 OrderSysID=f"{700001:>12}", TradeID=f"{900001:>12}", Direction="0",
                 OffsetFlag="0", HedgeFlag="1", Price=3510.0, Volume=3, TradeDate=trading_day,
                 TradeTime="09:05:01", TradingDay=trading_day, TradeType="0")]


def ticks(trading_day):
    by_id = {r["InstrumentID"]: r for r in instruments()}
    held = {d["InstrumentID"] for d in position_details(trading_day, trading_day)}
    out = []
    for iid in sorted(held | {"rb2701", "cu2701", "IF2701"}):
        price, tick = last_price(iid, by_id), by_id[iid]["PriceTick"]
        out.append(dict(InstrumentID=iid, ExchangeID=by_id[iid]["ExchangeID"], LastPrice=price,
                        PreSettlementPrice=price - tick, BidPrice1=price - tick, BidVolume1=20,
                        AskPrice1=price + tick, AskVolume1=20, Volume=1000, OpenInterest=5000.0,
                        UpperLimitPrice=price * 1.1, LowerLimitPrice=price * 0.9,
                        UpdateTime="10:15:00", TradingDay=trading_day, ActionDay=trading_day))
    return out


def load(exchange, trading_day, earlier_day):
    """Fills a `velmora.paper.Exchange` with the account; returns nothing."""
    exchange.add_account(BROKER_ID, USER_ID, PASSWORD, AppID=APP_ID, AuthCode=AUTH_CODE,
                         Balance=BALANCE)
    exchange.load_instruments(instruments())
    exchange.load_margin_rates(margin_rates())
    exchange.load_commission_rates(commission_rates())
    exchange.load_option_trade_costs(option_trade_costs())
    exchange.load_option_commission_rates(option_commission_rates())
    exchange.load_position_details(USER_ID, position_details(trading_day, earlier_day))
    exchange.load_combine_details(USER_ID, combine_details(trading_day, earlier_day))
    exchange.load_orders(USER_ID, orders(trading_day))
    exchange.load_trades(USER_ID, trades(trading_day))
    for tick in ticks(trading_day):
        exchange.publish(tick)

"""A realistic paper account, made deterministically: a few hundred instruments (futures and
options on five exchanges, a few spreads), rates, positions opened today and earlier (some
closed), exchange combinations, the day's orders and trades, and quotes of the held
instruments and of the listed spreads and their legs.

Used by the demo and by the start-up tests, so both exercise the same book.
"""

TRADING_DAY = "20261212"
EARLIER = "20261201"

FUTURES = [  # exchange, product, multiplier, tick, price
    ("SHFE", "rb", 10, 1.0, 3500.0), ("SHFE", "au", 1000, 0.02, 560.0),
    ("SHFE", "cu", 5, 10.0, 78000.0), ("DCE", "m", 10, 1.0, 2900.0),
    ("DCE", "i", 100, 0.5, 800.0), ("DCE", "a", 10, 1.0, 4100.0),
    ("CZCE", "SR", 10, 1.0, 5600.0), ("CZCE", "MA", 10, 1.0, 2500.0),
    ("CFFEX", "IF", 300, 0.2, 3900.0), ("INE", "sc", 1000, 0.1, 520.0),
    ("CFFEX", "IH", 300, 0.2, 2700.0), ("DCE", "y", 10, 2.0, 7900.0),
]
# The largest market order each exchange takes in one order, as it publishes it per instrument
# (MaxMarketOrderVolume; the least is one lot): futures, then options.
MAX_MARKET_ORDER = {"SHFE": 30, "INE": 30, "DCE": 1000, "CZCE": 200, "CFFEX": 10}
MAX_MARKET_ORDER_OPTION = {"SHFE": 100, "DCE": 100, "CZCE": 100, "CFFEX": 10}
# The largest limit order of an option (a future or a spread takes 500 lots; the least is one).
MAX_LIMIT_ORDER_OPTION = 200
MONTHS = ["2601", "2602", "2603", "2605", "2607", "2609"]
# The calendar spreads listed on DCE (SP: leg one bought, leg two sold).
SPREADS = [("m2601", "m2605"), ("a2601", "a2605"), ("y2601", "y2605")]
OPTIONS = [  # exchange, product, underlying product, multiplier, tick, strike step
    ("CFFEX", "IO", "IF", 100, 0.2, 50.0), ("DCE", "m_o", "m", 10, 0.5, 50.0),
    ("CZCE", "SR_o", "SR", 10, 0.5, 100.0), ("SHFE", "au_o", "au", 1000, 0.02, 8.0),
]


def expire(month):
    return f"20{month[:2]}{month[2:]}15"


def future_id(exchange, product, month):
    return f"{product}{month[1:]}" if exchange == "CZCE" else f"{product}{month}"


def instruments():
    out = []
    for exchange, product, mult, tick, _ in FUTURES:
        for month in MONTHS:
            out.append(dict(InstrumentID=future_id(exchange, product, month), ExchangeID=exchange,
                            ExchangeInstID=future_id(exchange, product, month),
                            ProductID=product, ProductClass="1", VolumeMultiple=mult,
                            PriceTick=tick, ExpireDate=expire(month), InstLifePhase="1",
                            CreateDate="20250101", OpenDate="20250102",
                            LongMarginRatio=0.1, ShortMarginRatio=0.1,
                            MaxLimitOrderVolume=500, MinLimitOrderVolume=1,
                            MaxMarketOrderVolume=MAX_MARKET_ORDER[exchange],
                            MinMarketOrderVolume=1))
    prices = {p: price for _, p, _, _, price in FUTURES}
    for exchange, product, under, mult, tick, step in OPTIONS:
        for month in MONTHS[:3]:
            und = future_id(exchange, under, month)
            base = round(prices[under] / step) * step
            for k in range(-4, 5):
                strike = base + k * step
                for cp, flag in (("C", "1"), ("P", "2")):
                    sep = "-" if exchange in ("CFFEX", "DCE") else ""
                    iid = f"{und}{sep}{cp}{sep}{strike:g}"
                    out.append(dict(InstrumentID=iid, ExchangeID=exchange, ExchangeInstID=iid,
                                    ProductID=product, ProductClass="2", OptionsType=flag,
                                    StrikePrice=strike, UnderlyingInstrID=und,
                                    VolumeMultiple=mult, PriceTick=tick,
                                    ExpireDate=expire(month), InstLifePhase="1",
                                    MaxLimitOrderVolume=MAX_LIMIT_ORDER_OPTION,
                                    MinLimitOrderVolume=1,
                                    MaxMarketOrderVolume=MAX_MARKET_ORDER_OPTION[exchange],
                                    MinMarketOrderVolume=1))
    for a, b in SPREADS:
        out.append(dict(InstrumentID=f"SP {a}&{b}", ExchangeID="DCE", ProductID="SP",
                        ProductClass="3", VolumeMultiple=10, PriceTick=1.0,
                        ExpireDate=expire("2601"), InstLifePhase="1", MaxLimitOrderVolume=500,
                        MinLimitOrderVolume=1))
    return out


def margin_rates():
    return [dict(InstrumentID=p, LongMarginRatioByMoney=0.12, ShortMarginRatioByMoney=0.12)
            for _, p, _, _, _ in FUTURES]


def commission_rates():
    return [dict(InstrumentID=p, OpenRatioByMoney=0.0001, CloseRatioByMoney=0.0001,
                 CloseTodayRatioByMoney=0.0002) for _, p, _, _, _ in FUTURES]


# Held: InstrumentID, exchange, direction, open date, trade id, volume, open price
HELD = [
    ("rb2601", "SHFE", "0", EARLIER, "      101", 3, 3450.0),
    ("rb2601", "SHFE", "0", TRADING_DAY, "      202", 2, 3490.0),
    ("au2602", "SHFE", "1", EARLIER, "      103", 1, 565.0),
    ("m2605", "DCE", "0", TRADING_DAY, "      204", 5, 2890.0),
    ("m2601", "DCE", "0", EARLIER, "      105", 4, 2880.0),
    ("m2605", "DCE", "1", EARLIER, "      106", 4, 2950.0),
    ("SR601", "CZCE", "1", EARLIER, "107", 2, 5650.0),
    ("IF2601", "CFFEX", "0", TRADING_DAY, "      208", 1, 3880.0),
    ("IF2601-C-3900", "CFFEX", "1", EARLIER, "      109", 2, 60.0),
    ("m2601-P-2900", "DCE", "0", TRADING_DAY, "      210", 3, 40.0),
    ("sc2602", "INE", "0", EARLIER, "      111", 1, 515.0),
    ("cu2603", "SHFE", "0", EARLIER, "      112", 0, 77000.0),  # closed today
]


# The trades whose lots all sit in the account's one combination (combine_details): the exchange
# keeps combined lots in details of trade type "4".
COMBINED = ("      105", "      106")


def position_details():
    # Dalian and Guangzhou report the lots still open, counted in time order of opening.
    return [dict(InstrumentID=i, ExchangeID=x, Direction=d, OpenDate=o, TradeID=t, Volume=v,
                 OpenPrice=p, TradeType="4" if t in COMBINED else "0", TradingDay=TRADING_DAY,
                 HedgeFlag="1", LastSettlementPrice=p + 5.0, SettlementPrice=p + 5.0,
                 TimeFirstVolume=v if x in ("DCE", "GFEX") else 0)
            for i, x, d, o, t, v, p in HELD]


def combine_details():
    # 4 lots of each leg: all the lots of trades 105 and 106.
    common = dict(CombInstrumentID="SP m2601&m2605", ExchangeID="DCE", OpenDate=EARLIER,
                  TradingDay=TRADING_DAY, HedgeFlag="1", TotalAmt=4, LegMultiple=1)
    return [dict(common, ComTradeID="      31", LegID=0, InstrumentID="m2601", Direction="0",
                 TradeID="      105"),
            dict(common, ComTradeID="      31", LegID=1, InstrumentID="m2605", Direction="1",
                 TradeID="      106")]


# The day's orders and their trades: (ref, sys id, instrument, exchange, direction, offset,
# price, volume, traded, status, trades as (trade id, volume, price, time))
ORDERS = [
    ("     1", "      9001", "rb2601", "SHFE", "0", "0", 3490.0, 2, 2, "0",
     [("      202", 1, 3489.0, "09:01:00"), ("      203", 1, 3491.0, "09:01:05")]),
    ("     2", "      9002", "m2605", "DCE", "0", "0", 2890.0, 5, 5, "0",
     [("      204", 5, 2890.0, "09:05:00")]),
    ("     3", "      9003", "IF2601", "CFFEX", "0", "0", 3880.0, 1, 1, "0",
     [("      208", 1, 3880.0, "09:31:00")]),
    ("     4", "      9004", "m2601-P-2900", "DCE", "0", "0", 40.0, 3, 3, "0",
     [("      210", 3, 40.0, "10:00:00")]),
    ("     5", "      9005", "cu2603", "SHFE", "1", "1", 77500.0, 1, 1, "0",
     [("      211", 1, 77500.0, "10:30:00")]),
    ("     6", "      9006", "au2602", "SHFE", "0", "0", 550.0, 1, 0, "3", []),
    ("     7", "      9007", "SR601", "CZCE", "1", "0", 5700.0, 2, 0, "5", []),
]


def orders(table=ORDERS):
    return [dict(FrontID=1, SessionID=5, OrderRef=ref, OrderSysID=sys_id, InstrumentID=iid,
                 ExchangeID=ex, Direction=d, CombOffsetFlag=off, CombHedgeFlag="1",
                 LimitPrice=price, VolumeTotalOriginal=vol, VolumeTraded=traded,
                 VolumeTotal=vol - traded, OrderStatus=status, InsertDate=TRADING_DAY,
                 InsertTime="09:00:00", OrderPriceType="2", TimeCondition="3")
            for ref, sys_id, iid, ex, d, off, price, vol, traded, status, _ in table]


def trades(table=ORDERS):
    return [dict(ExchangeID=ex, OrderSysID=sys_id, TradeID=tid, InstrumentID=iid, Direction=d,
                 OffsetFlag=off, Price=price, Volume=v, TradeDate=TRADING_DAY, TradeTime=t,
                 OrderRef=ref, HedgeFlag="1")
            for ref, sys_id, iid, ex, d, off, _, _, _, _, fills in table
            for tid, v, price, t in fills]


# The held instruments, and the legs of the listed spreads.
QUOTED = {"rb2601": 3520.0, "au2602": 560.0, "m2605": 2900.0, "m2601": 2890.0, "SR601": 5600.0,
          "IF2601": 3900.0, "IF2601-C-3900": 70.0, "m2601-P-2900": 42.0, "sc2602": 520.0,
          "a2601": 4090.0, "a2605": 4100.0, "y2601": 7880.0, "y2605": 7900.0}


def quotes():
    """The outright instruments' quotes: one level a point either side of the last price, or a
    tick where the tick is larger, so that every price is on the tick."""
    known = {i["InstrumentID"]: i for i in instruments()}
    out = []
    for i, p in QUOTED.items():
        step = max(1.0, known[i]["PriceTick"])
        out.append(dict(InstrumentID=i, ExchangeID=known[i]["ExchangeID"], LastPrice=p,
                        BidPrice1=p - step, BidVolume1=5, AskPrice1=p + step, AskVolume1=5,
                        Volume=100, Turnover=p * 100 * 10, UpdateTime="09:30:00",
                        LowerLimitPrice=p * 0.9, UpperLimitPrice=p * 1.1))
    return out


def spread_quotes(legs):
    """The quotes of the listed spreads whose legs are both in `legs` (quotes by instrument id),
    as the exchange makes them from its legs' books: bought at leg one's ask less leg two's bid,
    sold at leg one's bid less leg two's ask, the band leg one's less leg two's opposite limit,
    and the spread's own last trade at the difference of the legs' last prices. It is as new as
    the later of its legs: the exchange's clock follows the last quote, and an older time would
    turn it back."""
    out = []
    for a, b in SPREADS:
        if a not in legs or b not in legs:
            continue
        one, two = legs[a], legs[b]
        later = max((one, two), key=lambda q: (q["UpdateTime"], q.get("UpdateMillisec", 0)))
        out.append(dict(InstrumentID=f"SP {a}&{b}", ExchangeID="DCE",
                        LastPrice=one["LastPrice"] - two["LastPrice"],
                        BidPrice1=one["BidPrice1"] - two["AskPrice1"],
                        BidVolume1=min(one["BidVolume1"], two["AskVolume1"]),
                        AskPrice1=one["AskPrice1"] - two["BidPrice1"],
                        AskVolume1=min(one["AskVolume1"], two["BidVolume1"]),
                        Volume=10, UpdateTime=later["UpdateTime"],
                        UpdateMillisec=later.get("UpdateMillisec", 0),
                        LowerLimitPrice=one["LowerLimitPrice"] - two["UpperLimitPrice"],
                        UpperLimitPrice=one["UpperLimitPrice"] - two["LowerLimitPrice"]))
    return out


def option_costs():
    return [dict(InstrumentID=p, FixedMargin=3000.0, MiniMargin=2000.0, Royalty=0.0)
            for _, p, _, _, _, _ in OPTIONS]


def load(ex, user):
    ex.load_instruments(instruments())
    ex.load_margin_rates(margin_rates())
    ex.load_commission_rates(commission_rates())
    ex.load_option_trade_costs(option_costs())
    ex.load_position_details(user, position_details())
    ex.load_combine_details(user, combine_details())
    ex.load_orders(user, orders())
    ex.load_trades(user, trades())
    legs = {q["InstrumentID"]: q for q in quotes()}
    # A session orders an instrument only on a quote of it: a spread on the spread's own.
    for q in [*legs.values(), *spread_quotes(legs)]:
        ex.publish(q)

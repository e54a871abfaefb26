"""Order and trade books for the table forms of the money and lookup operations, over the
test-only binding (no session, no exchange): record makers with the keys the forms read, and
seeded random books of the kind a trading day leaves behind."""

import math
import random

from velmora.libs._coretest import money_tables as M

DAY = "20261212"


def instrument(InstrumentID, ExchangeID, VolumeMultiple, **kw):
    return dict(dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID,
                     VolumeMultiple=VolumeMultiple, LongMarginRatio=0.1, ShortMarginRatio=0.11),
                **kw)


def order(ref, InstrumentID, ExchangeID, Direction, CombOffsetFlag, LimitPrice, volume,
          traded=0, OrderStatus="3", OrderSysID=None, **kw):
    """An order of session 1_1 keyed as the book keys it."""
    return dict(dict(FrontID=1, SessionID=1, OrderRef=str(ref), order_id=f"1_1_{ref}",
                     OrderSysID=f"90{ref}" if OrderSysID is None else OrderSysID,
                     InstrumentID=InstrumentID, ExchangeID=ExchangeID, Direction=Direction,
                     CombOffsetFlag=CombOffsetFlag, LimitPrice=LimitPrice,
                     VolumeTotalOriginal=volume, VolumeTraded=traded,
                     VolumeTotal=volume - traded, OrderStatus=OrderStatus, OrderPriceType="2"),
                **kw)


def trade(TradeID, InstrumentID, ExchangeID, Direction, OffsetFlag, Volume, Price, TradeTime,
          OrderSysID="9000", TradeDate=DAY):
    return dict(TradeID=TradeID, InstrumentID=InstrumentID, ExchangeID=ExchangeID,
                Direction=Direction, OffsetFlag=OffsetFlag, Volume=Volume, Price=Price,
                TradeDate=TradeDate, TradeTime=TradeTime, OrderSysID=OrderSysID,
                trade_id=f"{ExchangeID}_{OrderSysID}_{TradeID}")


def by_key(records, key):
    return {r[key]: r for r in records}


def books(instruments, orders=(), trades=(), **kw):
    """Books of the given records; trades keyed by trade_id, orders by order_id."""
    return M.Books(by_key(instruments, "InstrumentID"), by_key(orders, "order_id"),
                   by_key(trades, "trade_id"), **kw)


def same(a, b):
    """Equal, floats to the last few digits (the forms add in their own order); NaN equals
    NaN."""
    if isinstance(a, float) and isinstance(b, float):
        return (math.isnan(a) and math.isnan(b)) or math.isclose(a, b, rel_tol=1e-12,
                                                                 abs_tol=1e-9)
    if isinstance(a, dict) and isinstance(b, dict):
        return list(a) == list(b) and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b and type(a) is type(b)


# ---- seeded random books

# id, exchange, multiplier, price; an option, a CFFEX bond future and an index future
INSTRUMENTS = [
    instrument("rb2601", "SHFE", 10), instrument("sc2602", "INE", 1000),
    instrument("m2601", "DCE", 10), instrument("SR601", "CZCE", 10),
    instrument("TF2609", "CFFEX", 10000), instrument("IF2609", "CFFEX", 300),
    instrument("m2601-C-3000", "DCE", 10, OptionsType="1", UnderlyingInstrID="m2601",
               StrikePrice=3000.0),
]
PRICE = {"rb2601": 3500.0, "sc2602": 520.0, "m2601": 2900.0, "SR601": 5600.0, "TF2609": 102.5,
         "IF2609": 3900.0, "m2601-C-3000": 40.0}
EXCHANGE = {i["InstrumentID"]: i["ExchangeID"] for i in INSTRUMENTS}
# An instrument the instrument book does not hold: both forms charge it nothing.
UNLISTED = "zz2601"
EXCHANGE[UNLISTED], PRICE[UNLISTED] = "DCE", 1000.0
IDS = list(PRICE)


def random_orders(rnd, statuses):
    """The day's orders, now and then one placed again as it was: every status with the volumes
    it implies, limit prices only."""
    out = []
    for ref in range(1, rnd.randrange(0, 14)):
        if out and rnd.random() < 0.2:
            prev = rnd.choice(out)
            key = tuple(prev[k] for k in ("InstrumentID", "ExchangeID", "Direction",
                                          "CombOffsetFlag", "LimitPrice"))
            volume = prev["VolumeTotalOriginal"]
        else:
            iid = rnd.choice(IDS)
            key = (iid, EXCHANGE[iid], rnd.choice("01"), rnd.choice("00134"),
                   PRICE[iid] + rnd.choice([0.0, 2.0, -4.0]))
            volume = rnd.randrange(1, 5)
        status = rnd.choice(statuses)
        if status in "12" and volume == 1:
            status = "3"
        traded = {"0": volume, "1": rnd.randrange(1, volume) if volume > 1 else 0,
                  "2": rnd.randrange(1, volume) if volume > 1 else 0,
                  "5": rnd.randrange(0, volume)}.get(status, 0)
        out.append(order(ref, *key, volume, traded, status))
    return out


def random_trades(rnd, orders):
    """The day's fills in time order, trade numbers rising with time (so on CZCE, where a
    self-trade's two sides get consecutive numbers, book order is number order): the fills of
    the orders that traded, in one or two parts, and fills of orders placed before the session;
    now and then both sides of a trade of the account with itself."""
    fills = []
    for o in orders:
        parts = [o["VolumeTraded"]] if o["VolumeTraded"] < 2 or rnd.random() < 0.5 else \
            [1, o["VolumeTraded"] - 1]
        fills += [(o["InstrumentID"], o["Direction"], o["CombOffsetFlag"], v, o["OrderSysID"])
                  for v in parts if v > 0]
    for _ in range(rnd.randrange(0, 8)):
        iid = rnd.choice(IDS[:-1])
        fills.append((iid, rnd.choice("01"), rnd.choice("00134"), rnd.randrange(1, 4), "9000"))
    rnd.shuffle(fills)
    out, number = [], 100
    for n, (iid, d, off, volume, sys_id) in enumerate(fills):
        ex, t = EXCHANGE[iid], f"09:{10 + n:02d}:{rnd.choice(['00', '30']):s}"
        price = PRICE[iid] + rnd.randrange(-5, 6)
        number += 1
        out.append(trade(f"{number:>10}", iid, ex, d, off, volume, price, t, sys_id))
        if rnd.random() < 0.12:  # the other side of a trade with itself
            other = "1" if d == "0" else "0"
            if ex == "CZCE":
                number += 1
            out.append(trade(f"{number:>10}", iid, ex, other, rnd.choice("01"), volume, price, t,
                             OrderSysID="9100"))
    return out


def random_rates(rnd):
    margin = {i: dict(LongMarginRatioByMoney=rnd.choice([0.1, 0.12, math.nan]),
                      ShortMarginRatioByMoney=rnd.choice([0.1, 0.15]),
                      LongMarginRatioByVolume=rnd.choice([0.0, 5.0]),
                      ShortMarginRatioByVolume=rnd.choice([0.0, 2.5]))
              for i in IDS if rnd.random() < 0.8}
    commission = {i: dict(OpenRatioByMoney=rnd.choice([0.0, 0.0001, 0.000023]),
                          OpenRatioByVolume=rnd.choice([0.0, 1.0, 3.01]),
                          CloseRatioByMoney=rnd.choice([0.0, 0.0001, 0.00015]),
                          CloseRatioByVolume=rnd.choice([0.0, 1.0, 2.5]),
                          CloseTodayRatioByMoney=rnd.choice([0.0, 0.0001, 0.0003]),
                          CloseTodayRatioByVolume=rnd.choice([0.0, 2.5, 6.0]))
                  for i in IDS if rnd.random() < 0.8}
    option = "m2601-C-3000"
    option_commission = {option: dict(commission.pop(option, {}), StrikeRatioByVolume=1.0)}
    trade_costs = {option: dict(FixedMargin=rnd.choice([0.0, 500.0, 3000.0]),
                                MiniMargin=rnd.choice([0.0, 800.0, 2000.0]))}
    return dict(margin=margin, commission=commission, option_commission=option_commission,
                trade_costs=trade_costs)


def random_books(seed, statuses="012345a"):
    rnd = random.Random(seed)
    orders = random_orders(rnd, statuses)
    trades = random_trades(rnd, orders)
    return books(INSTRUMENTS, orders, trades, **random_rates(rnd)), orders, trades

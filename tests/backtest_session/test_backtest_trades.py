"""The backtest's trade-return consumer driven by hand: a seeded backtest is given trade returns
through its callback router, then the stop item, and `_checkOnRtnTrade` books them into the
detail books and pushes the positions, the funds and the trade."""

import threading

import pytest

import velmora.libs.thosttraderapi as tdapi
from velmora.libs import _coretest

from session_kit import BALANCE, Engine

TODAY, EARLIER = "20260105", "20260102"


def instrument(InstrumentID, ExchangeID, VolumeMultiple, ratio=0.12, **extra):
    return dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, VolumeMultiple=VolumeMultiple,
                PriceTick=1.0, ProductClass="1", OptionsType="", StrikePrice=0.0,
                OpenRatioByMoney=0.1, OpenRatioByVolume=3.0, LongMarginRatio=ratio,
                ShortMarginRatio=ratio, **extra)


INSTRUMENTS = {i["InstrumentID"]: i for i in [
    instrument("rb", "SHFE", 10), instrument("hc", "SHFE", 5), instrument("sc", "INE", 1000),
    instrument("IF", "CFFEX", 300), instrument("m", "DCE", 10), instrument("y", "DCE", 10, 0.08),
    instrument("jm", "DCE", 60, 0.05), instrument("lc", "GFEX", 1), instrument("SR", "CZCE", 10),
    instrument("CF", "CZCE", 5), instrument("zz", "XXX", 10)]}
EXCHANGE = {i: r["ExchangeID"] for i, r in INSTRUMENTS.items()}
PROFITS = ["PositionProfitByDate", "PositionProfitByTrade", "CloseProfitByDate",
           "CloseProfitByTrade"]


def detail(InstrumentID, TradeID, Volume, OpenPrice, Direction="0", OpenDate=EARLIER,
           TradeType="0", TimeFirstVolume=None, LastSettlementPrice=None, Margin=0.0,
           ExchMargin=0.0, **profits):
    dce = EXCHANGE[InstrumentID] in ("DCE", "GFEX")
    return dict(InstrumentID=InstrumentID, ExchangeID=EXCHANGE[InstrumentID], TradeID=TradeID,
                OpenDate=OpenDate, TradingDay=OpenDate, Direction=Direction, Volume=Volume,
                TimeFirstVolume=(Volume if dce else 0) if TimeFirstVolume is None
                else TimeFirstVolume,
                OpenPrice=OpenPrice, SettlementPrice=OpenPrice,
                LastSettlementPrice=OpenPrice if LastSettlementPrice is None
                else LastSettlementPrice,
                TradeType=TradeType, Margin=Margin, ExchMargin=ExchMargin,
                **{f: profits.get(f, 0.0) for f in PROFITS})


def dkey(d):
    return d["InstrumentID"] + d["OpenDate"] + d["Direction"] + d["TradeID"] + d["TradeType"]


def combine(ComTradeID, LegID, leg, TotalAmt, CombInstrumentID, Margin=0.0, ExchMargin=0.0):
    return dict(ComTradeID=ComTradeID, LegID=LegID, InstrumentID=leg["InstrumentID"],
                OpenDate=leg["OpenDate"], Direction=leg["Direction"], TradeID=leg["TradeID"],
                ExchangeID=leg["ExchangeID"], TradingDay=leg["OpenDate"], TotalAmt=TotalAmt,
                CombInstrumentID=CombInstrumentID, Margin=Margin, ExchMargin=ExchMargin)


def ckey(c):
    return c["ComTradeID"] + c["OpenDate"] + str(c["LegID"]) + c["TradeID"]


def order(InstrumentID, VolumeTraded, OrderSysID="  77", Direction="1", CombOffsetFlag="1",
          LimitPrice=0.0, OrderStatus="0"):
    leg_one = InstrumentID.split(" ")[-1].split("&")[0]
    return dict(InstrumentID=InstrumentID, ExchangeID=EXCHANGE[leg_one], OrderSysID=OrderSysID,
                VolumeTraded=VolumeTraded, Direction=Direction, CombOffsetFlag=CombOffsetFlag,
                LimitPrice=LimitPrice, OrderStatus=OrderStatus, BrokerID="b", InvestorID="u")


def trade(TradeID, InstrumentID, Direction, OffsetFlag, Volume, Price, OrderSysID="  77",
          TradeType="0"):
    return dict(ExchangeID=EXCHANGE[InstrumentID], OrderSysID=OrderSysID, TradeID=TradeID,
                InstrumentID=InstrumentID, Direction=Direction, OffsetFlag=OffsetFlag,
                Volume=Volume, Price=Price, TradeType=TradeType, TradingDay=TODAY,
                TradeDate=TODAY, TradeTime="09:30:00", BrokerID="b", InvestorID="u",
                HedgeFlag="1", SettlementID=1)


class Seeded:
    """A backtest whose books the test seeds, and whose trade-return consumer it runs."""

    def __init__(self, run, details=(), combos=(), orders=None):
        self.r = run(Engine([], instruments=INSTRUMENTS))
        assert self.r.chans["ans_queue"].get(timeout=5) is True
        self.api = self.r.api
        self.api.TradingDay = TODAY
        self.api._PositionDetailDict = {dkey(d): d for d in details}
        self.api._PositionCombineDetailDict = {ckey(c): c for c in combos}
        self.api._OrderDict = {f"o{n}": dict(o, order_id=f"o{n}")
                               for n, o in enumerate(orders or [])}
        self.r.events()

    def send(self, *trades):
        for t in trades:
            self.api.to_dict(tdapi.CThostFtdcTradeField(**t), None, None, None, "OnRtnTrade")

    def book(self, *trades):
        """The trades, then the stop item, through the consumer; the events it pushed."""
        self.send(*trades)
        self.api._OnRtnTradequeue.put("exception")
        self.api._checkOnRtnTrade()
        return self.r.events()

    def details(self):
        return self.api._PositionDetailDict

    def combos(self):
        return self.api._PositionCombineDetailDict


def kinds(events):
    return [next(k for k in e if k != "return") for e in events]


# ---- filing, the pushes and the opening of a detail

def test_an_opening_trade_pushes_its_position_the_funds_and_itself(run):
    s = Seeded(run, orders=[order("rb", 3, Direction="0", CombOffsetFlag="0")])
    t = trade("   1", "rb", "0", "0", 3, 3500.0)
    events = s.book(t)
    assert kinds(events) == ["pos", "account", "trade"]
    assert list(events[0]["pos"]) == ["rb"]
    funds = events[1]["account"]
    # The figures the fill changes: 3 lots at 3.0 each; nothing frozen; the balance is the
    # backtest's own and stays.
    assert (funds["Commission"], funds["FrozenMargin"], funds["FrozenCommission"]) == (9.0, 0.0,
                                                                                      0.0)
    assert (funds["CurrMargin"], funds["CloseProfit"], funds["Balance"]) == (0.0, 0.0, BALANCE)
    assert "local_timestamp" not in funds
    assert s.api._AccountDict["local_timestamp"] > 0
    [(trade_id, filed)] = events[2]["trade"].items()
    assert trade_id == "SHFE_  77_   1" and filed["FrontID_SessionID"] == "None_None"
    [(k, d)] = s.details().items()
    assert k == "rb" + TODAY + "0" + "   1" + "0"
    # Margin by the position's money rate, exchange margin by the instrument's ratio.
    assert (d["Volume"], d["Margin"], d["ExchMargin"]) == (3, pytest.approx(10500.0),
                                                           pytest.approx(12600.0))
    assert (d["TimeFirstVolume"], d["OpenDate"], d["MarginRateByMoney"]) == (0, TODAY, 0.1)
    assert s.api._OrderDict["o0"]["trade_price"] == 3500.0

    # The same return again changes nothing and pushes nothing.
    assert s.book(t) == []
    assert s.details() == {k: d}


@pytest.mark.parametrize("TradeType", ["", " "])
def test_an_unset_trade_type_is_filed_as_the_ordinary_one(run, TradeType):
    s = Seeded(run, orders=[order("m", 1, Direction="0", CombOffsetFlag="0")])
    s.book(trade("1", "m", "0", "0", 1, 3000.0, TradeType=TradeType))
    assert s.api._TradeDict["DCE_  77_1"]["TradeType"] == "0"
    [d] = s.details().values()
    assert (d["TradeType"], d["TimeFirstVolume"]) == ("0", 1)


@pytest.mark.parametrize("InstrumentID, VolumeTraded, fills, price", [
    ("rb", 5, [("rb", 2, 100.0), ("rb", 3, 101.0)], 100.6),
    ("SP rb&hc", 1, [("rb", 1, 5000.0), ("hc", 1, 4990.0)], 10.0),
    ("SP rb&hc", 1, [("rb", 1, 5000.0)], 5000.0),   # only leg one's trade so far
])
def test_fill_price_over_the_orders_trades(run, InstrumentID, VolumeTraded, fills, price):
    s = Seeded(run, orders=[order(InstrumentID, VolumeTraded, Direction="0",
                                  CombOffsetFlag="0")])
    TradeType = "4" if "&" in InstrumentID else "0"
    s.book(*[trade(str(n), i, "0" if i == "rb" else "1", "0", v, p, TradeType=TradeType)
             for n, (i, v, p) in enumerate(fills)])
    assert s.api._OrderDict["o0"]["trade_price"] == pytest.approx(price)


def test_an_order_not_yet_returned_keeps_its_trades_but_the_trade_is_booked(run):
    s = Seeded(run, orders=[order("rb", 1, Direction="0", CombOffsetFlag="0",
                                  OrderStatus="a")])
    s.book(trade("1", "rb", "0", "0", 1, 3500.0))
    assert "trade_price" not in s.api._OrderDict["o0"]
    assert [d["Volume"] for d in s.details().values()] == [1]


def test_the_stop_item_ends_the_consumer_where_it_stands(run):
    s = Seeded(run, orders=[order("rb", 2, Direction="0", CombOffsetFlag="0")])
    s.send(trade("1", "rb", "0", "0", 1, 3500.0))
    s.api._OnRtnTradequeue.put("exception")
    s.send(trade("2", "rb", "0", "0", 1, 3501.0))
    s.api._checkOnRtnTrade()
    assert list(s.api._TradeDict) == ["SHFE_  77_1"]
    assert s.api._OnRtnTradequeue.get(timeout=1)["rsp"]["TradeID"] == "2"


def test_the_wait_for_a_trades_order_is_bounded(run, capsys):
    saved = _coretest.settings.order_of_trade_wait
    _coretest.settings.order_of_trade_wait = 0.05
    try:
        s = Seeded(run, orders=[order("rb", 1, OrderSysID="  78", Direction="0",
                                      CombOffsetFlag="0")])
        s.send(trade("1", "rb", "0", "0", 1, 3500.0),                   # its order is late
               trade("2", "rb", "0", "0", 1, 3501.0, OrderSysID="  78"))
        worker = threading.Thread(target=s.api._checkOnRtnTrade)
        worker.start()
        first = s.r.chans["rtn_queue"].get(timeout=5)
        # The trade behind it is booked meanwhile; the late one waits parked.
        assert list(first["pos"]) == ["rb"] and len(s.details()) == 1
        assert "SHFE_  77_1" in capsys.readouterr().out
        s.api._OrderDict = {"o9": dict(order("rb", 1, Direction="0", CombOffsetFlag="0"),
                                       order_id="o9")}
        while "trade" not in (e := s.r.chans["rtn_queue"].get(timeout=5)) or \
                "SHFE_  77_1" not in e["trade"]:
            pass
        s.api._OnRtnTradequeue.put("exception")
        worker.join(5)
        assert not worker.is_alive()
        assert len(s.details()) == 2
    finally:
        _coretest.settings.order_of_trade_wait = saved


# ---- the close-matching table

ROWS = [  # exchange, OffsetFlag, volumes left of the earlier and of today's long detail
    ("rb", "3", (2, 1)), ("rb", "1", (1, 2)), ("rb", "4", (1, 2)), ("rb", "2", (1, 2)),
    ("rb", "5", (1, 2)), ("rb", "6", (1, 2)), ("sc", "3", (2, 1)), ("sc", "1", (1, 2)),
    ("IF", "3", (1, 2)), ("m", "3", (1, 2)), ("lc", "1", (1, 2)), ("SR", "3", (1, 2)),
    ("zz", "1", (2, 2)),
]


@pytest.mark.parametrize("InstrumentID, OffsetFlag, left", ROWS)
def test_close_matching_by_exchange_and_offset(run, InstrumentID, OffsetFlag, left):
    older = detail(InstrumentID, "1", 2, 3400.0, LastSettlementPrice=3450.0, Margin=80.0)
    today = detail(InstrumentID, "2", 2, 3500.0, OpenDate=TODAY, Margin=100.0)
    s = Seeded(run, [older, today], orders=[order(InstrumentID, 1)])
    s.book(trade("9", InstrumentID, "1", OffsetFlag, 1, 3600.0))
    got = s.details()
    assert (got[dkey(older)]["Volume"], got[dkey(today)]["Volume"]) == left
    if left == (1, 2) and EXCHANGE[InstrumentID] in ("SHFE", "INE", "CFFEX", "CZCE"):
        M = INSTRUMENTS[InstrumentID]["VolumeMultiple"]
        g = got[dkey(older)]
        assert (g["CloseProfitByDate"], g["CloseProfitByTrade"]) == ((3600.0 - 3450.0) * M,
                                                                     (3600.0 - 3400.0) * M)
        assert g["Margin"] == 40.0


def test_volume_no_detail_takes_is_logged(run, capsys):
    s = Seeded(run, [detail("rb", "1", 2, 3400.0)], orders=[order("rb", 3)])
    s.book(trade("9", "rb", "1", "1", 3, 3600.0))
    assert s.details()[dkey(detail("rb", "1", 2, 3400.0))]["Volume"] == 0
    out = capsys.readouterr().out
    assert "SHFE_  77_9" in out and "1手" in out


# ---- closes through combination details, and the re-pairing of the partner leg

def pair(ComTradeID, legs, lots, TradeIDs, CombInstrumentID, directions="01", **profits):
    """A combination: each leg's combined detail ("4") and combination detail."""
    held = [detail(i, t, n, 100.0, Direction=d, TradeType="4", **profits)
            for i, t, n, d in zip(legs, TradeIDs, lots, directions)]
    return held, [combine(ComTradeID, n, d, lot, CombInstrumentID, Margin=50.0 * lot,
                          ExchMargin=40.0 * lot)
                  for n, (d, lot) in enumerate(zip(held, lots))]


def test_dce_close_releases_the_partner_into_a_plain_detail(run):
    # m long combined with jm short (multiple 60); 2 of m's 5 lots are closed.
    (a, b), combos = pair("7", ("m", "jm"), (5, 5), ("11", "21"), "SP m&jm",
                          PositionProfitByDate=40.0, CloseProfitByDate=50.0)
    s = Seeded(run, [a, b], combos, orders=[order("m", 2)])
    events = s.book(trade("9", "m", "1", "1", 2, 110.0))
    d, c = s.details(), s.combos()
    assert c[ckey(combos[0])]["TotalAmt"] == 3 and c[ckey(combos[1])]["TotalAmt"] == 3
    assert c[ckey(combos[1])]["Margin"] == pytest.approx(150.0)
    assert d[dkey(a)]["Volume"] == 3
    moved = d[dkey(dict(b, TradeType="0"))]
    # jm's own multiple and rates price the moved lots: 100 x 60 x 0.1, exchange 0.05.
    assert (moved["Volume"], moved["TradeType"], moved["TimeFirstVolume"]) == (2, "0", 0)
    assert moved["Margin"] == pytest.approx(100.0 * 60 * 0.1 * 2)
    assert moved["ExchMargin"] == pytest.approx(100.0 * 60 * 0.05 * 2)
    assert [moved[f] for f in PROFITS] == [0.0] * 4
    # The combined jm detail keeps its profits: on DCE it still counts the moved lots by
    # TimeFirstVolume, which the moved lots start without; no booked profit is lost.
    assert (d[dkey(b)]["Volume"], d[dkey(b)]["TimeFirstVolume"]) == (3, 5)
    assert d[dkey(b)]["PositionProfitByDate"] == pytest.approx(40.0)
    assert d[dkey(b)]["CloseProfitByDate"] == 50.0
    assert s.api._AccountDict["CloseProfit"] == pytest.approx(
        sum(x["CloseProfitByDate"] for x in d.values()))
    assert [list(e["pos"]) for e in events if "pos" in e] == [["m"], ["SP m&jm"], ["jm"]]
    assert kinds(events)[-2:] == ["account", "trade"]


def test_czce_release_carries_the_share_of_every_profit(run):
    (a, b), combos = pair("7", ("SR", "CF"), (5, 5), ("11", "21"), "SPD SR&CF",
                          PositionProfitByDate=40.0, PositionProfitByTrade=20.0,
                          CloseProfitByDate=50.0, CloseProfitByTrade=10.0)
    s = Seeded(run, [a, b], combos, orders=[order("SR", 2)])
    s.book(trade("9", "SR", "1", "1", 2, 110.0))
    d = s.details()
    moved, kept = d[dkey(dict(b, TradeType="0"))], d[dkey(b)]
    assert [moved[f] for f in PROFITS] == pytest.approx([16.0, 8.0, 20.0, 4.0])
    assert [kept[f] + moved[f] for f in PROFITS] == pytest.approx([40.0, 20.0, 50.0, 10.0])


def test_repairing_leaves_no_combined_lot_without_partner(run):
    # Leg m holds a1 (2 lots) and a2 (3) in one combination, its partner jm holds 5; 4 lots of
    # m are closed: a1 goes to 0 and a2 to 1, so jm keeps 1 lot combined and releases 4.
    a1 = detail("m", "11", 2, 100.0, TradeType="4", TimeFirstVolume=0)
    a2 = detail("m", "12", 3, 100.0, TradeType="4", TimeFirstVolume=0)
    b = detail("jm", "21", 5, 100.0, Direction="1", TradeType="4", TimeFirstVolume=0)
    combos = [combine("7", 0, a1, 2, "SP m&jm"), combine("7", 0, a2, 3, "SP m&jm"),
              combine("7", 1, b, 5, "SP m&jm", Margin=500.0)]
    s = Seeded(run, [a1, a2, b], combos, orders=[order("m", 4)])
    s.book(trade("9", "m", "1", "1", 4, 110.0))
    c, d = s.combos(), s.details()
    assert [c[ckey(x)]["TotalAmt"] for x in combos] == [0, 1, 1]
    assert c[ckey(combos[2])]["Margin"] == pytest.approx(100.0)
    assert (d[dkey(b)]["Volume"], d[dkey(dict(b, TradeType="0"))]["Volume"]) == (1, 4)


# ---- closes of a combination order's legs

def test_shfe_spread_close_takes_both_legs_on_leg_ones_trade(run):
    r1, r2 = detail("rb", "1", 2, 3400.0), detail("rb", "2", 2, 3400.0)
    h1 = detail("hc", "3", 1, 3300.0, Direction="1")
    h2 = detail("hc", "4", 5, 3300.0, Direction="1")
    s = Seeded(run, [r1, r2, h1, h2], orders=[order("SP rb&hc", 3, LimitPrice=100.0)])
    events = s.book(trade("9", "rb", "1", "1", 3, 3600.0, TradeType="4"))
    d = s.details()
    assert [d[dkey(x)]["Volume"] for x in (r1, r2, h1, h2)] == [0, 1, 0, 3]
    # Leg two closes at leg one's price less the order's spread, with its own multiple (5).
    assert d[dkey(h2)]["CloseProfitByTrade"] == pytest.approx(2 * (3300.0 - 3500.0) * 5)
    assert d[dkey(r2)]["CloseProfitByTrade"] == pytest.approx(1 * (3600.0 - 3400.0) * 10)
    # The trade's own instrument: leg two's position goes out with leg two's trade.
    assert [list(e["pos"]) for e in events if "pos" in e] == [["rb"]]

    # The trade of leg two closes nothing itself; its positions, funds and trade still go out.
    before = s.details()
    events = s.book(trade("10", "hc", "0", "1", 3, 3490.0, TradeType="4"))
    assert s.details() == before
    assert kinds(events) == ["pos", "account", "trade"]
    assert list(events[0]["pos"]) == ["hc"]


def test_leg_two_closes_at_its_own_trades_price_when_it_came_first(run):
    r1, h1 = detail("rb", "1", 1, 3400.0), detail("hc", "3", 1, 3300.0, Direction="1")
    s = Seeded(run, [r1, h1], orders=[order("SP rb&hc", 1, LimitPrice=100.0)])
    s.book(trade("10", "hc", "0", "1", 1, 3450.0, TradeType="4"),
           trade("9", "rb", "1", "1", 1, 3600.0, TradeType="4"))
    d = s.details()
    assert (d[dkey(r1)]["Volume"], d[dkey(h1)]["Volume"]) == (0, 0)
    assert d[dkey(h1)]["CloseProfitByTrade"] == pytest.approx((3300.0 - 3450.0) * 5)


def test_dce_spread_close_counts_time_first_volume_then_volume(run):
    A = detail("m", "1", 2, 3000.0, Margin=200.0, PositionProfitByDate=20.0)
    B = detail("m", "2", 2, 3000.0, Margin=200.0, PositionProfitByDate=20.0)
    s = Seeded(run, [A, B], orders=[order("SP m&y", 3)])
    s.book(trade("9", "m", "1", "1", 3, 3100.0, TradeType="4"))
    a, b = (s.details()[dkey(x)] for x in (A, B))
    assert (a["TimeFirstVolume"], b["TimeFirstVolume"], a["Volume"], b["Volume"]) == (0, 1, 0, 1)
    # Close profit on 2 and 1 lots in the first stage only; margins rescaled by the second.
    assert (a["CloseProfitByTrade"], b["CloseProfitByTrade"]) == (2000.0, 1000.0)
    assert (a["Margin"], b["Margin"]) == (0.0, 100.0)
    assert b["PositionProfitByDate"] == pytest.approx(10.0)


def test_dce_spread_close_repairs_the_untouched_partner(run):
    # Leg one's 3 lots come out of the order's own combination X; leg two's out of a plain short
    # y detail, so X's partner Y is left alone and goes back to a plain detail.
    (x, y), combos = pair("7", ("m", "y"), (3, 3), ("11", "21"), "SP m&y")
    plain_y = detail("y", "31", 3, 90.0, Direction="1")
    s = Seeded(run, [x, y, plain_y], combos, orders=[order("SP m&y", 3)])
    events = s.book(trade("9", "m", "1", "1", 3, 110.0, TradeType="4"))
    d, c = s.details(), s.combos()
    assert [c[ckey(k)]["TotalAmt"] for k in combos] == [0, 0]
    assert (d[dkey(x)]["Volume"], d[dkey(y)]["Volume"], d[dkey(plain_y)]["Volume"]) == (0, 0, 0)
    moved = d[dkey(dict(y, TradeType="0"))]
    assert (moved["Volume"], moved["Margin"], moved["ExchMargin"]) == (3, 300.0, 240.0)
    assert [moved[f] for f in PROFITS] == [0.0] * 4
    assert {k for e in events if "pos" in e for k in e["pos"]} == {"SP m&y", "m", "y"}


def test_czce_spread_close_rebalances_once(run):
    # Both legs of one combination are closed by the same lots: nothing is left to re-pair,
    # and no plain detail is made on the way.
    (a, b), combos = pair("7", ("SR", "CF"), (2, 2), ("11", "21"), "SPD SR&CF")
    s = Seeded(run, [a, b], combos, orders=[order("SPD SR&CF", 2)])
    s.book(trade("9", "SR", "1", "1", 2, 110.0, TradeType="4"))
    d = s.details()
    assert [s.combos()[ckey(k)]["TotalAmt"] for k in combos] == [0, 0]
    assert (d[dkey(a)]["Volume"], d[dkey(b)]["Volume"]) == (0, 0)
    assert dkey(dict(b, TradeType="0")) not in d


def test_opening_legs_of_a_combination_order_form_a_combination(run):
    s = Seeded(run, orders=[order("SP m&y", 1, Direction="0", CombOffsetFlag="0")])
    s.book(trade("1", "m", "0", "0", 1, 3000.0, TradeType="4"),
           trade("2", "y", "1", "0", 1, 2900.0, TradeType="4"))
    legs = {d["InstrumentID"]: d for d in s.details().values()}
    assert {i: (d["TradeType"], d["Margin"]) for i, d in legs.items()} == {
        "m": ("4", 0.0), "y": ("4", 0.0)}
    combos = sorted(s.combos().values(), key=lambda c: c["LegID"])
    assert [(c["InstrumentID"], c["LegID"], c["TotalAmt"]) for c in combos] == [
        ("m", 0, 1), ("y", 1, 1)]
    assert combos[0]["ComTradeID"] == combos[1]["ComTradeID"]
    assert combos[0]["Margin"] == pytest.approx(3000.0 * 10 * 0.1)


# ---- a close is booked whole: combinations the close order cannot rank

def unranked_books(newer="SP m&zz9", partner="zz9"):
    """A plain long m detail (2 lots), an older combination SP m&jm (3 lots) and a newer one of
    m whose id or second leg cannot be read (3 lots)."""
    plain = detail("m", "1", 2, 100.0)
    (m7, jm7), older = pair("7", ("m", "jm"), (3, 3), ("11", "21"), "SP m&jm")
    m8 = detail("m", "12", 3, 100.0, TradeType="4", OpenDate=TODAY)
    other = dict(m8, InstrumentID=partner, TradeID="22", Direction="1",
                 ExchangeID="DCE" if partner == "zz9" else EXCHANGE[partner])
    newer_combos = [combine("8", 0, m8, 3, newer), combine("8", 1, other, 3, newer)]
    return [plain, m7, jm7, m8, other], older + newer_combos


@pytest.mark.parametrize("newer, partner", [("SP m&zz9", "zz9"), ("m&y", "y")])
def test_a_close_ranks_an_unreadable_combination_last_and_books_whole(run, newer, partner):
    details, combos = unranked_books(newer, partner)
    plain, m7, jm7, m8, other = details
    s = Seeded(run, details, combos, orders=[order("m", 5)])
    before = {k: c["TotalAmt"] for k, c in s.combos().items()}
    assert before == {ckey(c): 3 for c in combos}
    events = s.book(trade("9", "m", "1", "1", 5, 110.0))
    d, c = s.details(), s.combos()
    # The plain lots first, then the older combination the exchange unwinds first; the newer
    # one, ranked at the default priority, is left as it was.
    assert (d[dkey(plain)]["Volume"], d[dkey(m7)]["Volume"], d[dkey(m8)]["Volume"]) == (0, 0, 3)
    assert {k: v["TotalAmt"] for k, v in c.items()} == dict(
        before, **{ckey(combos[0]): 0, ckey(combos[1]): 0})
    assert d[dkey(dict(jm7, TradeType="0"))]["Volume"] == 3   # the partner let go
    assert s.api._AccountDict["CloseProfit"] == pytest.approx(5 * 10.0 * 10)
    assert kinds(events)[-2:] == ["account", "trade"]


def test_a_close_reaching_a_combination_with_an_unknown_leg_takes_its_lots(run, capsys):
    details, combos = unranked_books()
    plain, m7, jm7, m8, other = details
    s = Seeded(run, details, combos, orders=[order("m", 7)])
    s.book(trade("9", "m", "1", "1", 7, 110.0))
    d, c = s.details(), s.combos()
    assert (d[dkey(plain)]["Volume"], d[dkey(m7)]["Volume"], d[dkey(m8)]["Volume"]) == (0, 0, 1)
    assert c[ckey(combos[2])]["TotalAmt"] == 1
    assert "DCE_  77_9" in s.api._TradeDict
    assert s.api._AccountDict["CloseProfit"] == pytest.approx(7 * 10.0 * 10)
    # The partner leg without an instrument record is not released, and the log says so.
    assert f"组合持仓明细{ckey(combos[3])}:缺少合约zz9的属性,未释放" in capsys.readouterr().out


def test_a_spread_close_plain_details_cover_is_booked_beside_an_unreadable_combination(run):
    details, combos = unranked_books()
    y = detail("y", "31", 3, 90.0, Direction="1")
    s = Seeded(run, details + [y], combos, orders=[order("SP m&y", 2)])
    s.book(trade("9", "m", "1", "1", 2, 110.0, TradeType="4"))
    d = s.details()
    assert (d[dkey(details[0])]["Volume"], d[dkey(y)]["Volume"]) == (0, 1)
    assert {k: v["TotalAmt"] for k, v in s.combos().items()} == {ckey(c): 3 for c in combos}


@pytest.mark.parametrize("price", [float("nan"), float("inf")])
def test_a_trade_without_a_finite_price_is_refused_and_logged(run, capsys, price):
    s = Seeded(run, [detail("rb", "1", 2, 3400.0)], orders=[order("rb", 1)])
    events = s.book(trade("9", "rb", "1", "1", 1, price))
    assert events == [] and s.api._TradeDict == {}
    assert s.details()[dkey(detail("rb", "1", 2, 3400.0))]["Volume"] == 2
    assert s.api._AccountDict["CloseProfit"] == 0.0
    assert "成交回报SHFE_  77_9的成交价" in capsys.readouterr().out


# ---- what the copy books differently from the live booking

def test_a_close_leaves_the_settlement_price_and_both_legs_combined_details_keep_no_margin(run):
    # 2 of the 5 combined lots of m are closed: m's combined detail and jm's, whose 2 lots move
    # into a plain detail priced at jm's own rates, both give up their margins.
    (a, b), combos = pair("7", ("m", "jm"), (5, 5), ("11", "21"), "SP m&jm")
    a = dict(a, Margin=120.0, ExchMargin=90.0, SettlementPrice=3010.0)
    b = dict(b, Margin=30.0, ExchMargin=20.0)
    plain = dict(detail("m", "1", 1, 100.0), SettlementPrice=3005.0)
    s = Seeded(run, [plain, a, b], combos, orders=[order("m", 3)])
    s.book(trade("9", "m", "1", "1", 3, 110.0))
    d = s.details()
    assert (d[dkey(plain)]["Volume"], d[dkey(a)]["Volume"], d[dkey(b)]["Volume"]) == (0, 3, 3)
    assert (d[dkey(plain)]["SettlementPrice"], d[dkey(a)]["SettlementPrice"]) == (3005.0, 3010.0)
    assert (d[dkey(a)]["Margin"], d[dkey(a)]["ExchMargin"]) == (0.0, 0.0)
    assert (d[dkey(b)]["Margin"], d[dkey(b)]["ExchMargin"]) == (0.0, 0.0)
    moved = d[dkey(dict(b, TradeType="0"))]
    assert (moved["Margin"], moved["ExchMargin"]) == pytest.approx((100.0 * 60 * 0.1 * 2,
                                                                     100.0 * 60 * 0.05 * 2))


def test_the_funds_after_a_trade_count_the_profits_of_details_without_lots(run):
    empty = detail("rb", "1", 0, 3400.0, PositionProfitByDate=5.0, PositionProfitByTrade=4.0,
                   CloseProfitByDate=7.0)
    held = detail("hc", "2", 1, 3300.0, PositionProfitByDate=2.0, PositionProfitByTrade=1.0)
    s = Seeded(run, [empty, held], orders=[order("rb", 1, Direction="0", CombOffsetFlag="0")])
    events = s.book(trade("9", "rb", "0", "0", 1, 3500.0))
    funds = events[kinds(events).index("account")]["account"]
    assert (funds["PositionProfit"], funds["float_profit"], funds["CloseProfit"]) == (7.0, 5.0,
                                                                                       7.0)


def test_a_trade_of_an_instrument_without_a_record_is_pushed_and_its_charge_logged(run, capsys):
    s = Seeded(run, orders=[dict(order("rb", 1, Direction="0", CombOffsetFlag="0"),
                                 InstrumentID="ab")])
    events = s.book(dict(trade("9", "rb", "0", "0", 1, 3500.0), InstrumentID="ab"))
    assert kinds(events) == ["account", "trade"]
    assert list(events[-1]["trade"]) == ["SHFE_  77_9"] and s.details() == {}
    assert events[0]["account"]["Commission"] == 0.0
    out = capsys.readouterr().out
    assert "成交SHFE_  77_9的合约ab无合约信息,未记入持仓" in out
    assert "成交SHFE_  77_9的手续费无法计算,未计入资金:" in out


def test_a_combination_derived_fill_of_a_plain_order_opens_without_margin(run):
    s = Seeded(run, orders=[order("rb", 2, Direction="0", CombOffsetFlag="0")])
    s.book(trade("1", "rb", "0", "0", 2, 3500.0, TradeType="4"))
    [d] = s.details().values()
    assert (d["TradeType"], d["Volume"], d["Margin"], d["ExchMargin"]) == ("4", 2, 0.0, 0.0)


def test_a_trade_on_leg_two_pushes_its_own_instrument_only(run):
    r1, h1 = detail("rb", "1", 2, 3400.0), detail("hc", "2", 2, 3300.0, Direction="1")
    s = Seeded(run, [r1, h1], orders=[order("SP rb&hc", 1, LimitPrice=100.0)])
    events = s.book(trade("10", "hc", "0", "1", 1, 3450.0, TradeType="4"))
    assert [list(e["pos"]) for e in events if "pos" in e] == [["hc"]]
    assert (s.details()[dkey(r1)]["Volume"], s.details()[dkey(h1)]["Volume"]) == (2, 2)

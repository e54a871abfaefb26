"""A spread order's close over plain lots beside combined ones on both legs, through a live
session on the paper exchange: the session books the fill on its own (the exchange's funds and
position answers held back), then asks the exchange through its own queries; its details,
combination details, get_position and close profit equal the exchange's, and both a hand book.

Held from an earlier day (previous settlements 2885, 2940, 2980), the spread "<word> A&B":
  A long:  trade 11 plain 1 lot at 2870; trade 13 combined 2 at 2875 (with B's 14, combination 1);
           trade 15 combined 1 at 2878 (with C's 16 in "<word> A&C", combination 2)
  B short: trade 14 combined 2 at 2960; trade 17 plain 2, opened today at 2950
  C short: trade 16 combined 1 at 2990
The spread is sold twice, 2 lots each (A at its bid 2894, B at its ask 2946): a part close, then
the close of what is left of A and B. Each lot of A earns 90 closed (by date), each earlier lot of
B -60 and today's 40."""

import pytest

from velmora import linkwell, paper

from live_session import BROKER, PASSWORD, USER, as_dict, log_text, started_sessions, wait_for

DAY, EARLIER = "20261212", "20261211"
MARK = {"A": 2895.0, "B": 2945.0, "C": 2990.0}
SETTLED = {"A": 2885.0, "B": 2940.0, "C": 2980.0}
VENUES = {"DCE": ("m", "SP"), "CZCE": ("SR", "SPD")}

# The hand book after each close, by exchange: {(leg, trade id, trade type): (Volume,
# TimeFirstVolume)} of the details holding lots; {(combination id, trade id): lots} of the
# combination details holding lots; the close profit by date so far; {leg: (lots, today's,
# position profit at the marks)}.
#
# DCE: the profit over TimeFirstVolume (A: 11 and 13; B: 14), then each leg's plain lots (A: 11;
# B: 17), then A's combined lot of the spread's own combination 1; B's surplus there is let out.
# CZCE: leg A first: 11, then 13, and B's 14 let out of combination 1; then leg B from what that
# left, oldest first: the lot let out (-60), then one of today's (40).
HAND = {
    "DCE": [
        ({("A", "13", "4"): (1, 1), ("A", "15", "4"): (1, 1), ("B", "14", "4"): (1, 0),
          ("B", "14", "0"): (1, 0), ("C", "16", "4"): (1, 1)},
         {("1", "13"): 1, ("1", "14"): 1, ("2", "15"): 1, ("2", "16"): 1},
         2 * 90.0 - 2 * 60.0, {"A": (2, 0, 200.0), "B": (2, 2, 100.0), "C": (1, 0, -100.0)}),
        # B's plain lot 14, then its own combined one; A's combined lots, the spread's own first,
        # then combination 2, whose C lot is let out. The profit over TimeFirstVolume: A's 13 and
        # 15, B's two lots of today.
        ({("C", "16", "0"): (1, 0)}, {}, 60.0 + 2 * 90.0 + 2 * 40.0,
         {"A": (0, 0, None), "B": (0, 0, None), "C": (1, 0, -100.0)}),
    ],
    "CZCE": [
        ({("A", "13", "4"): (1, 0), ("A", "15", "4"): (1, 0), ("B", "14", "4"): (1, 0),
          ("B", "17", "0"): (1, 0), ("C", "16", "4"): (1, 0)},
         {("1", "13"): 1, ("1", "14"): 1, ("2", "15"): 1, ("2", "16"): 1},
         2 * 90.0 - 60.0 + 40.0, {"A": (2, 0, 200.0), "B": (2, 1, 0.0), "C": (1, 0, -100.0)}),
        # A's combined 13 and 15, letting out B's 14 and C's 16; B: the lot let out, then today's.
        ({("C", "16", "0"): (1, 0)}, {}, 160.0 + 2 * 90.0 - 60.0 + 40.0,
         {"A": (0, 0, None), "B": (0, 0, None), "C": (1, 0, -100.0)}),
    ],
}


@pytest.fixture(params=list(VENUES))
def venue(request):
    exchange_id = request.param
    product, word = VENUES[exchange_id]
    year = "26" if exchange_id == "DCE" else "6"
    ids = {leg: f"{product}{year}{n}" for leg, n in (("A", "01"), ("B", "05"), ("C", "09"))}
    spread, other = f"{word} {ids['A']}&{ids['B']}", f"{word} {ids['A']}&{ids['C']}"

    def instrument(InstrumentID, ProductClass="1"):
        return dict(InstrumentID=InstrumentID, ExchangeID=exchange_id, ProductID=product,
                    ProductClass=ProductClass, VolumeMultiple=10, PriceTick=1.0,
                    LongMarginRatio=0.1, ShortMarginRatio=0.1, MaxLimitOrderVolume=500,
                    MinLimitOrderVolume=1)

    def detail(leg, TradeID, Volume, OpenPrice, TradeType, OpenDate=EARLIER):
        base = SETTLED[leg] if OpenDate == EARLIER else OpenPrice
        return dict(InstrumentID=ids[leg], ExchangeID=exchange_id,
                    Direction="0" if leg == "A" else "1", OpenDate=OpenDate, TradeID=TradeID,
                    Volume=Volume, OpenPrice=OpenPrice, TradeType=TradeType, HedgeFlag="1",
                    TradingDay=DAY, LastSettlementPrice=SETTLED[leg],
                    SettlementPrice=SETTLED[leg], Margin=base * 10 * 0.12 * Volume,
                    ExchMargin=base * 10 * 0.12 * Volume, MarginRateByMoney=0.12)

    def combination(ComTradeID, CombInstrumentID, d, LegID):
        return dict(ComTradeID=ComTradeID, CombInstrumentID=CombInstrumentID, LegID=LegID,
                    TotalAmt=d["Volume"], TradingDay=DAY, **{k: d[k] for k in (
                        "InstrumentID", "ExchangeID", "Direction", "OpenDate", "TradeID")})

    ex = paper.Exchange(DAY)
    ex.add_account(BROKER, USER, PASSWORD, Balance=1_000_000.0)
    ex.load_instruments([instrument(i) for i in ids.values()] +
                        [instrument(spread, "3"), instrument(other, "3")])
    ex.load_margin_rates([dict(InstrumentID=product, LongMarginRatioByMoney=0.12,
                               ShortMarginRatioByMoney=0.12)])
    ex.load_commission_rates([dict(InstrumentID=product, OpenRatioByVolume=1.5,
                                   CloseRatioByVolume=1.5, CloseTodayRatioByVolume=0.5)])
    a13, a15 = detail("A", "13", 2, 2875.0, "4"), detail("A", "15", 1, 2878.0, "4")
    b14, c16 = detail("B", "14", 2, 2960.0, "4"), detail("C", "16", 1, 2990.0, "4")
    ex.load_position_details(USER, [detail("A", "11", 1, 2870.0, "0"), a13, a15, b14,
                                    detail("B", "17", 2, 2950.0, "0", DAY), c16])
    ex.load_combine_details(USER, [combination("1", spread, a13, 0),
                                   combination("1", spread, b14, 1),
                                   combination("2", other, a15, 0),
                                   combination("2", other, c16, 1)])
    for leg, iid in ids.items():
        p = MARK[leg]
        ex.publish(dict(InstrumentID=iid, ExchangeID=exchange_id, LastPrice=p, BidPrice1=p - 1,
                        BidVolume1=50, AskPrice1=p + 1, AskVolume1=50, Volume=100,
                        UpdateTime="09:30:00", PreSettlementPrice=SETTLED[leg],
                        UpperLimitPrice=p * 1.1, LowerLimitPrice=p * 0.9))
    # The spreads quoted from their legs, as the exchange quotes them.
    for s, two in ((spread, "B"), (other, "C")):
        bid, ask = MARK["A"] - 1 - (MARK[two] + 1), MARK["A"] + 1 - (MARK[two] - 1)
        ex.publish(dict(InstrumentID=s, ExchangeID=exchange_id, LastPrice=bid + 1,
                        BidPrice1=bid, BidVolume1=50, AskPrice1=ask, AskVolume1=50, Volume=10,
                        UpdateTime="09:30:00", PreSettlementPrice=bid + 1,
                        UpperLimitPrice=500.0, LowerLimitPrice=-500.0))
    yield ex, exchange_id, ids, spread
    ex.close()


@pytest.fixture
def start(tmp_path, venue):
    front = venue[0].open_trader_front()
    chans = ("rtn_queue", "ans_queue", "ans_order_queue")
    yield from started_sessions(tmp_path, front, quote_queue=linkwell.ThreadChan,
                                Notify=lambda: {n: linkwell.ThreadChan() for n in chans})


def next_with(chan, kind):
    while True:
        event = chan.get(timeout=5.0)
        if kind in event:
            return event[kind]


POSITION = ("pos_long", "pos_long_today", "pos_long_his", "position_price_long",
            "position_profit_long", "pos_short", "pos_short_today", "pos_short_his",
            "position_price_short", "position_profit_short", "margin")


def books(api, ids):
    """What the session shows, flat: its details holding lots by (field, leg, trade id, trade
    type), their close profits summed by leg, its combination details' lots, get_position's lots,
    prices, profits and margin by leg, and the close profit of its funds."""
    with api.data_lock:
        details = [dict(d) for d in api._PositionDetailDict.values()]
        combined = [dict(c) for c in api._PositionCombineDetailDict.values()]
        close_profit = api._AccountDict["CloseProfit"]
    out = of_details(details, ids)
    out.update({("combined", c["ComTradeID"].strip(), c["TradeID"].strip()): c["TotalAmt"]
                for c in combined if c["TotalAmt"]})
    for leg, iid in ids.items():
        p = api.get_position(iid)
        out.update({(k, leg): p[k] for k in POSITION})
    out["CloseProfit"] = close_profit
    return out


def of_details(details, ids):
    """The details' part of books()."""
    leg_of = {iid: leg for leg, iid in ids.items()}
    out = {}
    for d in details:
        leg = leg_of[d["InstrumentID"]]
        for k in ("CloseProfitByDate", "CloseProfitByTrade"):
            out[k, leg] = out.get((k, leg), 0.0) + d[k]
        if d["Volume"]:
            for k in ("Volume", "TimeFirstVolume", "Margin"):
                out[k, leg, d["TradeID"].strip(), d["TradeType"]] = d[k]
    return out


def lots_of(books):
    """{(leg, trade id, trade type): (Volume, TimeFirstVolume)} of books()."""
    return {k[1:]: (v, books[("TimeFirstVolume", *k[1:])]) for k, v in books.items()
            if k[0] == "Volume"}


def answered(api, request):
    """Sends a query of the whole account through the session; returns once its answer is in."""
    line = {"ReqQryInvestorPositionDetail": " -查询账户持仓明细成功",
            "ReqQryInvestorPositionCombineDetail": " -查询账户组合持仓明细成功"}[request]
    seen = log_text(api).count(line)
    api.sendreq(request, {})
    assert wait_for(lambda: log_text(api).count(line) > seen, timeout=10.0)


def test_a_spread_order_close_takes_the_lots_the_session_books(start, venue):
    ex, exchange_id, ids, spread = venue
    api = start()
    rtn = api._Notify["rtn_queue"]
    assert wait_for(lambda: all(i in api._Quote for i in ids.values()))
    for step, (lots, combined, close_profit, held) in enumerate(HAND[exchange_id]):
        ex.withhold_answer("ReqQryTradingAccount", times=100)
        ex.withhold_answer("ReqQryInvestorPosition", times=100)
        count = len(ex.trades(USER))
        # Sold at A's bid less B's ask.
        answer = api.insert_order(dict(InstrumentID=spread, ExchangeID=exchange_id,
                                       Direction="Sell", Offset="Close", Volume=2,
                                       LimitPrice=MARK["A"] - 1 - (MARK["B"] + 1),
                                       HedgeFlag="1", advanced=None, OrderMemo="",
                                       avoid_self_trade=False))
        assert isinstance(answer, dict), answer
        assert wait_for(lambda: len(ex.trades(USER)) == count + 2)
        # The session's booking of the batch, both legs: its trades are pushed last.
        traded = set()
        while len(traded) < 2:
            traded |= set(next_with(rtn, "trade"))
        ours = books(api, ids)

        # The hand book.
        assert lots_of(ours) == lots, step
        assert {k[1:]: v for k, v in ours.items() if k[0] == "combined"} == combined, step
        assert ours["CloseProfit"] == pytest.approx(close_profit)
        assert sum(v for k, v in ours.items() if k[0] == "CloseProfitByDate") == pytest.approx(
            close_profit)
        for leg, (n, today, profit) in held.items():
            side = "long" if leg == "A" else "short"
            assert [ours[f"pos_{side}{part}", leg] for part in ("", "_today", "_his")] == [
                n, today, n - today], (step, leg)
            if n:
                assert ours[f"position_profit_{side}", leg] == pytest.approx(profit), (step, leg)

        # The exchange's own books, as it answers them to the session.
        ex.release_answers("ReqQryInvestorPosition")
        ex.release_answers("ReqQryTradingAccount")
        assert api.get_account_ctp({})["CloseProfit"] == pytest.approx(close_profit)
        answered(api, "ReqQryInvestorPositionCombineDetail")
        answered(api, "ReqQryInvestorPositionDetail")
        assert books(api, ids) == pytest.approx(ours, nan_ok=True), step
        theirs = of_details([as_dict(d) for d in ex.position_details(USER)], ids)
        assert theirs == pytest.approx({k: v for k, v in ours.items() if k in theirs or k[0] in (
            "Volume", "TimeFirstVolume", "Margin", "CloseProfitByDate", "CloseProfitByTrade")}
            ), step

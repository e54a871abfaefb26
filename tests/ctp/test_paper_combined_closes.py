"""A plain close of a leg of a combination formed in the session, through a live session: the
exchange takes the plain lots first and a combined lot only for what they cannot cover, with
its combination, as the session books it; lot by lot and in the funds the two agree."""

import csv
import os

import pytest

from velmora import linkwell, paper

from live_session import (BROKER, PASSWORD, SHORT, USER, WAIT, as_dict, shortened,
                          started_sessions, wait_for)
from paper_helpers import (DAY, answered_combine_details, exchange_lots, lots, order, returns,
                           session_lots, statuses, tick)

SPREAD = "SP m2601&m2605"
# Zhengzhou's own words: a calendar spread of one product, a spread of two products.
CALENDAR, PRODUCTS = "SPD SR601&SR605", "IPS SF601&SM601"
# instrument: (exchange, product, last price)
FUTURES = {"m2601": ("DCE", "m", 2900.0), "m2605": ("DCE", "m", 2950.0),
           "SR601": ("CZCE", "SR", 5600.0), "SR605": ("CZCE", "SR", 5650.0),
           "SF601": ("CZCE", "SF", 6000.0), "SM601": ("CZCE", "SM", 6200.0)}
SPREADS = {"DCE": [SPREAD], "CZCE": [CALENDAR, PRODUCTS]}
ORDER = dict(HedgeFlag="1", advanced=None, OrderMemo="", avoid_self_trade=False)
FUNDS = ("Balance", "Available", "CurrMargin", "Commission", "CloseProfit", "PositionProfit")


def legs(CombInstrumentID):
    return CombInstrumentID.split(" ")[1].split("&")


def future(InstrumentID, ProductClass="1", ExchangeID="DCE", ProductID="m"):
    return dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, ProductID=ProductID,
                ProductClass=ProductClass, VolumeMultiple=10, PriceTick=1.0,
                LongMarginRatio=0.1, ShortMarginRatio=0.1, MaxLimitOrderVolume=500,
                MinLimitOrderVolume=1)


def quote(InstrumentID):
    exchange_id, _, p = FUTURES[InstrumentID]
    return dict(InstrumentID=InstrumentID, ExchangeID=exchange_id, LastPrice=p, BidPrice1=p - 1,
                BidVolume1=50, AskPrice1=p + 1, AskVolume1=50, Volume=100,
                UpdateTime="09:30:00", PreSettlementPrice=p - 20, UpperLimitPrice=p * 1.1,
                LowerLimitPrice=p * 0.9)


@pytest.fixture(params=["DCE"])
def venue(request):
    """A paper exchange with the futures and combinations of one exchange (Dalian's unless the
    test names another)."""
    exchange_id = request.param
    held = {iid: product for iid, (e, product, _) in FUTURES.items() if e == exchange_id}
    products = sorted(set(held.values()))
    ex = paper.Exchange(DAY)
    ex.add_account(BROKER, USER, PASSWORD, Balance=1_000_000.0)
    ex.load_instruments(
        [future(iid, ExchangeID=exchange_id, ProductID=product) for iid, product in held.items()] +
        [future(s, "3", exchange_id, held[legs(s)[0]]) for s in SPREADS[exchange_id]])
    ex.load_margin_rates([dict(InstrumentID=p, LongMarginRatioByMoney=0.12,
                               ShortMarginRatioByMoney=0.12) for p in products])
    # Closing earlier lots costs more than closing today's: the commission shows which it took.
    ex.load_commission_rates([dict(InstrumentID=p, OpenRatioByVolume=1.5, CloseRatioByVolume=1.5,
                                   CloseTodayRatioByVolume=0.5) for p in products])
    for iid in held:
        ex.publish(quote(iid))
    yield ex
    ex.close()


@pytest.fixture
def front(venue):
    return venue.open_trader_front()


@pytest.fixture(autouse=True)
def short_settings():
    # No answer is lost here: the answers' time-outs are only a safety net.
    yield from shortened(dict(SHORT, flow_control_window=0.01, query_answer_timeout=WAIT,
                              order_answer_timeout=WAIT))


@pytest.fixture
def start(tmp_path, front):
    chans = ("rtn_queue", "ans_queue", "ans_order_queue")
    yield from started_sessions(tmp_path, front,
                                Notify=lambda: {n: linkwell.ThreadChan() for n in chans})


def same_books(api, ex):
    """Whether the session's lots and funds are the exchange's (once it has booked the fill)."""
    theirs = as_dict(ex.funds(USER))
    with api.data_lock:
        ours = dict(api._AccountDict)
    return session_lots(api) == exchange_lots(ex) and all(
        ours[k] == pytest.approx(theirs[k], abs=1e-6) for k in FUNDS)


def booked(api, ex):
    """Waits until the session's lots and funds are the exchange's."""
    assert wait_for(lambda: same_books(api, ex)), (
        session_lots(api), exchange_lots(ex))


def trade(api, ex, InstrumentID, Direction, Offset):
    """One lot at the touch, filled at once; returns once the session has booked it."""
    count = len(ex.trades(USER))
    exchange_id, _, p = FUTURES[InstrumentID]
    price = p + (1 if Direction == "Buy" else -1)
    answer = api.insert_order(dict(ORDER, InstrumentID=InstrumentID, ExchangeID=exchange_id,
                                   Direction=Direction, Offset=Offset, Volume=1,
                                   LimitPrice=price))
    assert isinstance(answer, dict), answer
    assert wait_for(lambda: len(ex.trades(USER)) == count + 1)
    booked(api, ex)


def combined(api):
    """{(leg, trade id): lots} of the session's combination details that hold lots."""
    with api.data_lock:
        return {(c["LegID"], c["TradeID"].strip()): c["TotalAmt"]
                for c in api._PositionCombineDetailDict.values() if c["TotalAmt"]}


def combine_lots(records):
    """{(combination, combination id, leg, instrument, direction, trade id): lots} of the
    combination details that still hold lots."""
    return {(c["CombInstrumentID"], c["ComTradeID"].strip(), c["LegID"], c["InstrumentID"],
             c["Direction"], c["TradeID"].strip()): c["TotalAmt"]
            for c in records if c and c["TotalAmt"]}


NUMBERS = ("Volume", "TimeFirstVolume", "LegID", "TotalAmt")


def book_file(api, name):
    """The rows of one of the session's book files (none before its first save)."""
    path = os.path.join(api._logfile, name)
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8", newline="") as f:
        return [{k: int(v) if k in NUMBERS else v for k, v in row.items()}
                for row in csv.DictReader(f)]


def agree(api, ex, front):
    """Asserts that the session's details and combination details, in its books and in the files
    it writes, are the exchange's lot by lot (and its funds too); returns the exchange's lots."""
    booked(api, ex)
    theirs = combine_lots(answered_combine_details(front.address, BROKER))
    with api.data_lock:
        assert combine_lots(list(api._PositionCombineDetailDict.values())) == theirs
    expected = (exchange_lots(ex), theirs)
    assert wait_for(lambda: (lots(book_file(api, "positiondetailtrade.csv")),
                             combine_lots(book_file(api, "positioncombinetrade.csv")))
                    == expected), (book_file(api, "positiondetailtrade.csv"),
                                   book_file(api, "positioncombinetrade.csv"))
    return expected


def comb_action(api, InstrumentID, Direction, CombDirection, Volume):
    assert api.insert_comb_action(dict(
        InstrumentID=InstrumentID, ExchangeID=FUTURES[legs(InstrumentID)[0]][0], Volume=Volume,
        Direction=Direction, CombDirection=CombDirection, HedgeFlag="1")) is True


def test_a_plain_close_takes_the_plain_lot_and_then_the_combination(start, venue):
    api = start()
    trade(api, venue, "m2601", "Buy", "Open")    # trade 1
    trade(api, venue, "m2605", "Sell", "Open")   # trade 2
    assert api.insert_comb_action(dict(InstrumentID=SPREAD, ExchangeID="DCE", Volume=1,
                                       Direction="Buy", CombDirection="Comb",
                                       HedgeFlag="1")) is True
    trade(api, venue, "m2601", "Buy", "Open")    # trade 3, younger, plain
    paid = as_dict(venue.funds(USER))["Commission"]

    # The plain lot goes, though the combined one is older; the profit goes with the oldest lot
    # (TimeFirstVolume), as Dalian counts it.
    trade(api, venue, "m2601", "Sell", "Close")
    assert exchange_lots(venue) == {("m2601", "0", "1", "4"): (1, 0),
                                    ("m2605", "1", "2", "4"): (1, 0)}
    assert as_dict(venue.funds(USER))["Commission"] == pytest.approx(paid + 0.5)
    assert combined(api) == {(0, "1"): 1, (1, "2"): 1}

    # Nothing plain is left: the combined lot goes, and the other leg leaves the combination.
    trade(api, venue, "m2601", "Sell", "Close")
    assert exchange_lots(venue) == {("m2605", "1", "2", "0"): (1, 1)}
    assert combined(api) == {}
    # A session started now reads the exchange's books: no combination holds lots any more.
    fresh = start()
    assert combined(fresh) == {}
    assert session_lots(fresh) == exchange_lots(venue)


def pairs(CombInstrumentID, ComTradeID, direction, trades):
    """The combination details of trades paired leg one with leg two, a lot each."""
    one, two = legs(CombInstrumentID)
    other = "1" if direction == "0" else "0"
    return {(CombInstrumentID, ComTradeID, leg, iid, d, t): 1
            for a, b in trades for leg, iid, d, t in ((0, one, direction, a), (1, two, other, b))}


@pytest.mark.parametrize("venue", ["CZCE"], indirect=True)
def test_zhengzhou_combinations_are_booked_closed_and_split_as_the_exchange_books_them(
        start, venue, front):
    api = start()
    for iid, direction in [("SR601", "Buy"), ("SR605", "Sell")] * 2 + [("SF601", "Sell"),
                                                                       ("SM601", "Buy")]:
        trade(api, venue, iid, direction, "Open")    # trades 1 to 6

    # Both take leg two against leg one, as Dalian's calendar spread SP does.
    comb_action(api, CALENDAR, "Buy", "Comb", 2)
    details, combinations = agree(api, venue, front)
    assert combinations == pairs(CALENDAR, "1", "0", [("1", "2"), ("3", "4")])
    comb_action(api, PRODUCTS, "Sell", "Comb", 1)
    details, combinations = agree(api, venue, front)
    assert combinations == {**pairs(CALENDAR, "1", "0", [("1", "2"), ("3", "4")]),
                            **pairs(PRODUCTS, "2", "1", [("5", "6")])}
    assert {k[3] for k in details} == {"4"}

    # No plain lot of SR601 is left: the close takes the oldest combined one, and its partner
    # leaves the combination for a plain lot.
    trade(api, venue, "SR601", "Sell", "Close")
    details, combinations = agree(api, venue, front)
    assert combinations == {**pairs(CALENDAR, "1", "0", [("3", "4")]),
                            **pairs(PRODUCTS, "2", "1", [("5", "6")])}
    assert ("SR605", "1", "2", "0") in details and ("SR601", "0", "1", "4") not in details

    comb_action(api, CALENDAR, "Buy", "UnComb", 1)
    details, combinations = agree(api, venue, front)
    assert combinations == pairs(PRODUCTS, "2", "1", [("5", "6")])
    comb_action(api, PRODUCTS, "Sell", "UnComb", 1)
    details, combinations = agree(api, venue, front)
    assert combinations == {} and {k[3] for k in details} == {"0"}
    # A session started now reads the same books from the exchange.
    fresh = start()
    assert combined(fresh) == {} and session_lots(fresh) == details


def leg(InstrumentID, ExchangeID, Direction, TradeID, OpenDate):
    return dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, Direction=Direction,
                OpenDate=OpenDate, TradeID=TradeID, Volume=1, OpenPrice=3000.0, TradeType="4",
                HedgeFlag="1", LastSettlementPrice=3000.0)


def combination(ComTradeID, CombInstrumentID, detail, LegID):
    return dict(ComTradeID=ComTradeID, CombInstrumentID=CombInstrumentID, LegID=LegID,
                TotalAmt=1, **{k: detail[k] for k in ("InstrumentID", "ExchangeID", "Direction",
                                                     "OpenDate", "TradeID")})


@pytest.mark.parametrize("exchange_id, closed, released", [
    # Dalian unwinds a vertical spread (SPC) before a calendar spread (SP), however old.
    ("DCE", "13", "14"),
    # Zhengzhou unwinds the oldest combination first.
    ("CZCE", "11", "12"),
])
def test_combinations_unwind_in_the_exchanges_order(exchange, trader, exchange_id, closed,
                                                    released):
    api, spi = trader
    exchange.load_instruments([dict(future(iid), ExchangeID=exchange_id)
                               for iid in ("x2601", "x2605", "y2601")])
    details = [leg("x2601", exchange_id, "0", "11", "20261201"),
               leg("x2605", exchange_id, "1", "12", "20261201"),
               leg("x2601", exchange_id, "0", "13", "20261202"),
               leg("y2601", exchange_id, "1", "14", "20261202")]
    exchange.load_position_details(USER, details)
    exchange.load_combine_details(USER, [
        combination("1", "SP x2601&x2605", details[0], 0),
        combination("1", "SP x2601&x2605", details[1], 1),
        combination("2", "SPC x2601&y2601", details[2], 0),
        combination("2", "SPC x2601&y2601", details[3], 1)])
    exchange.publish(tick("x2601", bid=2999.0, ask=3001.0))
    api.ReqOrderInsert(order(1, direction="1", offset="1", price=2999.0, instrument="x2601",
                             exchange=exchange_id), 1)
    assert statuses(returns(spi, 4))[2:] == [("0", 1), ("trade", 1, 2999.0)]
    held = {(d.TradeID, d.TradeType): d.Volume for d in exchange.position_details(USER)
            if d.Volume}
    kept = {d["TradeID"] for d in details} - {closed, released}
    assert held == {**{(t, "4"): 1 for t in kept}, (released, "0"): 1}


def test_a_lot_let_out_of_a_loaded_combination_keeps_its_prices(start, venue):
    # A combination loaded as the front reports one formed on an earlier day: its lots sit in
    # trade-type "4" details only, so the lot the close lets go has no plain detail to go back to.
    one, two = (leg(iid, "DCE", d, t, "20261211") for iid, d, t in (("m2601", "0", "71"),
                                                                    ("m2605", "1", "72")))
    for d in (one, two):
        d["LastSettlementPrice"] = FUTURES[d["InstrumentID"]][2] - 20
    venue.load_position_details(USER, [one, two])
    venue.load_combine_details(USER, [combination("1", SPREAD, one, 0),
                                      combination("1", SPREAD, two, 1)])
    api = start()
    count = len(venue.trades(USER))
    assert isinstance(api.insert_order(dict(ORDER, InstrumentID="m2601", ExchangeID="DCE",
                                            Direction="Sell", Offset="Close", Volume=1,
                                            LimitPrice=2899.0)), dict)
    assert wait_for(lambda: len(venue.trades(USER)) == count + 1)
    (released,) = [as_dict(d) for d in venue.position_details(USER) if d.Volume]
    assert (released["InstrumentID"], released["TradeType"]) == ("m2605", "0")
    assert (released["OpenPrice"], released["LastSettlementPrice"]) == (3000.0, 2930.0)
    # Closed 2899 over 2880, 1.5 commission; the short m2605 lot marked at 2950 over 2930.
    balance = 1_000_000.0 + (2899.0 - 2880.0) * 10 - 1.5 - (2950.0 - 2930.0) * 10
    assert as_dict(venue.funds(USER))["Balance"] == pytest.approx(balance)
    # A session started now reads them so: its lot, and its funds, from the front's answers.
    fresh = start()
    with fresh.data_lock:
        (lot,) = [d for d in fresh._PositionDetailDict.values() if d["Volume"]]
        funds = dict(fresh._AccountDict)
    assert (lot["OpenPrice"], lot["LastSettlementPrice"]) == (3000.0, 2930.0)
    assert funds["Balance"] == pytest.approx(balance)


def spread_quote():
    """SPREAD's quote, made from its legs' as the exchange quotes a listed spread."""
    one, two = quote("m2601"), quote("m2605")
    return dict(InstrumentID=SPREAD, ExchangeID="DCE", LastPrice=-50.0,
                BidPrice1=one["BidPrice1"] - two["AskPrice1"], BidVolume1=50,
                AskPrice1=one["AskPrice1"] - two["BidPrice1"], AskVolume1=50, Volume=10,
                UpdateTime="09:30:00", PreSettlementPrice=-50.0, UpperLimitPrice=500.0,
                LowerLimitPrice=-500.0)


def test_a_spread_order_opens_and_closes_a_combination_booked_alike(start, venue, front):
    venue.publish(spread_quote())
    api = start()
    for direction, offset, price in (("Buy", "Open", -48.0), ("Sell", "Close", -52.0)):
        count = len(venue.trades(USER))
        answer = api.insert_order(dict(ORDER, InstrumentID=SPREAD, ExchangeID="DCE",
                                       Direction=direction, Offset=offset, Volume=2,
                                       LimitPrice=price))
        assert isinstance(answer, dict), answer
        # A trade on each leg, booked by the session as the exchange books them.
        assert wait_for(lambda: len(venue.trades(USER)) == count + 2)
        details, combinations = agree(api, venue, front)
        if offset == "Open":
            assert details == {("m2601", "0", "1", "4"): (2, 2),
                               ("m2605", "1", "2", "4"): (2, 2)}
            assert combinations == {(SPREAD, "1", 0, "m2601", "0", "1"): 2,
                                    (SPREAD, "1", 1, "m2605", "1", "2"): 2}
        else:
            assert details == {} and combinations == {}

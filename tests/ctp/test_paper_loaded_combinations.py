"""Combination details loaded into the paper exchange stand on the lots of trade type "4" of the
trades they name, as the combinations it forms itself do: the demo's combination splits,
combines again and counts in a session as one formed there; rows their lots cannot back are
refused, the whole call with them."""

import re

import pytest

import velmora.libs.thosttraderapi as td
from velmora import linkwell, paper
from velmora.demo import account

from live_session import SHORT, shortened, started_sessions, wait_for
from paper_helpers import (BROKER, PASSWORD, USER, Venue, exchange_lots, next_event,
                           session_lots)

SPREAD = "SP m2601&m2605"


@pytest.fixture(autouse=True)
def short_settings():
    yield from shortened(dict(SHORT, flow_control_window=0.01, query_answer_timeout=5.0))


@pytest.fixture
def exchange():
    """The demo account on the paper exchange, as the README's live example loads it."""
    ex = paper.Exchange(account.TRADING_DAY)
    ex.add_account(BROKER, USER, PASSWORD, Balance=2_000_000.0)
    account.load(ex, USER)
    yield Venue(ex)
    ex.close()


@pytest.fixture
def start(tmp_path, exchange):
    chans = ("rtn_queue", "ans_queue")
    yield from started_sessions(tmp_path, exchange.trader_front, BrokerID=BROKER,
                                Notify=lambda: {n: linkwell.ThreadChan() for n in chans})


def combined(records):
    """{(ComTradeID, leg, instrument, direction, trade id): lots} of the combination details
    that hold lots."""
    return {(c["ComTradeID"].strip(), c["LegID"], c["InstrumentID"], c["Direction"],
             c["TradeID"].strip()): c["TotalAmt"] for c in records if c["TotalAmt"]}


def session_combined(api):
    with api.data_lock:
        return combined(list(api._PositionCombineDetailDict.values()))


def exchange_combine_details(api, spi):
    """The exchange's combination details, as a query of a bare API object logged in to the
    account answers them (the account's returns it also receives are passed over)."""
    assert api.ReqQryInvestorPositionCombineDetail(
        td.CThostFtdcQryInvestorPositionCombineDetailField(), 90) == 0
    records = []
    while True:
        name, args = next_event(spi)
        if name != "OnRspQryInvestorPositionCombineDetail":
            continue
        record, _, _, last = args
        if record:
            records.append(record)
        if last:
            return records


def exchange_combined(api, spi):
    return combined(exchange_combine_details(api, spi))


def comb_action(CombDirection, Volume):
    return dict(InstrumentID=SPREAD, ExchangeID="DCE", Volume=Volume, Direction="Buy",
                CombDirection=CombDirection, HedgeFlag="1")


def test_the_demos_combination_splits_and_combines_as_one_formed_at_the_exchange(start,
                                                                                   exchange,
                                                                                   trader):
    api = start()
    steps = [(None, 4), (("UnComb", 2), 2), (("Comb", 1), 3), (("UnComb", 3), 0),
             (("Comb", 2), 2)]
    for action, lots in steps:
        if action:
            assert api.insert_comb_action(comb_action(*action)) is True, action
        p = api.get_position(SPREAD)
        assert (p["pos_long"], p["pos_short"]) == (lots, 0), action
        assert session_lots(api) == exchange_lots(exchange), action
        theirs = exchange_combined(*trader)
        assert session_combined(api) == theirs, action
        assert sum(n for (_, leg, *_), n in theirs.items() if leg == 0) == lots
        if action == ("UnComb", 2):
            # The legs' lots count in the combination's own position whether combined or not.
            assert api.get_comb_position(SPREAD)["pos_long"] == 4


# The demo's legs were opened before the trading day: a lot of each is valued at its previous
# settlement, at 0.12 of the money on either side and nothing by the lot.
SETTLED = {"m2601": 2885.0, "m2605": 2955.0}


def sold_to_close(api, exchange, Volume):
    """Sells m2601 to close at the exchange's bid; returns once the exchange has filled it."""
    filled = len(exchange.trades(USER))
    answer = api.insert_order(dict(InstrumentID="m2601", ExchangeID="DCE", Direction="Sell",
                                   Offset="Close", Volume=Volume, LimitPrice=2889.0,
                                   HedgeFlag="1", advanced=None, OrderMemo="",
                                   avoid_self_trade=False))
    assert isinstance(answer, dict), answer
    assert wait_for(lambda: len(exchange.trades(USER)) > filled)


def test_combination_details_report_their_legs_rates_and_margin(start, exchange, trader):
    # As a front reports each combined leg: the leg's margin rates, and the margin of the lots
    # the detail holds. The loaded combination, one formed at the exchange, a close that takes a
    # combined lot (and its partner's), and the splits.
    api = start()
    # (action, the combination ids answered, the lots they hold over both legs)
    steps = [(None, {"31"}, 8), (("UnComb", 2), {"31"}, 4), (("Comb", 1), {"31", "32"}, 6),
             ("close", {"31", "32"}, 4), (("UnComb", 2), {"31", "32"}, 0)]
    for action, ids, lots in steps:
        if action == "close":
            # One plain lot of m2601 is left: the second lot is a combined one.
            sold_to_close(api, exchange, 2)
        elif action:
            assert api.insert_comb_action(comb_action(*action)) is True, action
        rows = exchange_combine_details(*trader)
        assert {c["ComTradeID"].strip() for c in rows} == ids, action
        assert sum(c["TotalAmt"] for c in rows) == lots, action
        for c in rows:
            margin = c["TotalAmt"] * SETTLED[c["InstrumentID"]] * 10 * 0.12
            assert (c["MarginRateByMoney"], c["MarginRateByVolume"]) == (0.12, 0.0), (action, c)
            assert (c["Margin"], c["ExchMargin"]) == (pytest.approx(margin),
                                                      pytest.approx(margin)), (action, c)


# ---- what the loader refuses ------------------------------------------------------------------

def held(TradeID, InstrumentID, Direction, Volume, TradeType):
    return dict(InstrumentID=InstrumentID, ExchangeID="DCE", Direction=Direction,
                OpenDate=account.EARLIER, TradeID=TradeID, Volume=Volume, OpenPrice=2900.0,
                TradeType=TradeType, HedgeFlag="1", LastSettlementPrice=2900.0)


def row(ComTradeID, LegID, TradeID, TotalAmt, **kw):
    leg = dict(InstrumentID=("m2601", "m2605")[LegID], Direction=("0", "1")[LegID])
    return dict(dict(CombInstrumentID=SPREAD, ExchangeID="DCE", ComTradeID=ComTradeID,
                     LegID=LegID, OpenDate=account.EARLIER, TradeID=TradeID, TotalAmt=TotalAmt,
                     **leg), **kw)


def bought(ComTradeID, one, two, lots, **kw):
    """A combination bought: `lots` of trade `one` (m2601 long) with as many of trade `two`
    (m2605 short)."""
    return [row(ComTradeID, 0, one, lots, **kw), row(ComTradeID, 1, two, lots, **kw)]


@pytest.fixture
def dalian():
    """Trades 1 and 2 combined (4 lots of trade type "4" each), trades 3 and 4 plain (2 each)."""
    ex = paper.Exchange(account.TRADING_DAY)
    ex.add_account(BROKER, USER, PASSWORD)
    ex.load_position_details(USER, [held("1", "m2601", "0", 4, "4"),
                                    held("2", "m2605", "1", 4, "4"),
                                    held("3", "m2601", "0", 2, "0"),
                                    held("4", "m2605", "1", 2, "0")])
    yield ex
    ex.close()


GOOD = bought("7", "1", "2", 4)


@pytest.mark.parametrize("before, rows, refusal", [
    # on plain lots, as the demo loaded its combination once
    ([], bought("8", "3", "4", 2),
     'combine detail 0 (ComTradeID "8", LegID 0, m2601 trade "3"): its trade holds 0 lots of '
     'trade type "4" for 2 combined (and 2 plain: load the combined lots as a detail of trade '
     'type "4")'),
    # more lots than the trade holds combined, in one call or over two
    ([], bought("8", "1", "2", 5), 'combine detail 0 (ComTradeID "8", LegID 0, m2601 trade "1"): '
     'its trade holds 4 lots of trade type "4" for 5 combined;'),
    (GOOD, bought("8", "1", "2", 1), 'combine detail 0 (ComTradeID "8", LegID 0, m2601 trade '
     '"1"): its trade holds 4 lots of trade type "4" for 5 combined;'),
    # a trade the account does not hold
    ([], bought("8", "1", "9", 4), 'combine detail 1 (ComTradeID "8", LegID 1, m2605 trade "9"): '
     'its trade holds 0 lots of trade type "4" for 4 combined (the account holds no lot of that '
     'instrument, direction, open date and trade id)'),
    # a combination only half there, or with legs of unequal lots
    ([], GOOD[:1], 'combine detail 0 (ComTradeID "7", LegID 0, m2601 trade "1"): its legs hold 4 '
     'and 0 lots'),
    ([], GOOD[:1] + [row("7", 1, "2", 3)], 'combine detail 0 (ComTradeID "7", LegID 0, m2601 '
     'trade "1"): its legs hold 4 and 3 lots'),
    # legs that do not run as the strategy says, or are not its legs
    ([], GOOD[:1] + [row("7", 1, "2", 4, Direction="0")], 'combine detail 1 (ComTradeID "7", '
     'LegID 1, m2605 trade "2"): Direction "0": with leg 0 "0" leg 1 of "SP" runs "1"'),
    ([], GOOD[:1] + [row("7", 1, "2", 4, InstrumentID="m2601")], 'combine detail 1 (ComTradeID '
     '"7", LegID 1, m2601 trade "2"): leg 1 of SP m2601&m2605 is m2605'),
    # a strategy its exchange does not use
    ([], bought("7", "1", "2", 4, ExchangeID="SHFE"), 'combine detail 0 (ComTradeID "7", LegID '
     '0, m2601 trade "1"): ExchangeID "SHFE" combines nothing under "SP"'),
    ([], bought("7", "1", "2", 4, CombInstrumentID="SPX m2601&m2605"), 'combine detail 0 '
     '(ComTradeID "7", LegID 0, m2601 trade "1"): ExchangeID "DCE" combines nothing under "SPX"'),
    # a ComTradeID the account holds already
    (GOOD, bought("7", "1", "2", 0), 'combine detail 0 (ComTradeID "7", LegID 0, m2601 trade '
     '"1"): the account holds that ComTradeID'),
    # a good combination, then a row that cannot stand: the call is refused whole
    ([], GOOD + bought("8", "3", "4", 2), 'combine detail 2 (ComTradeID "8", LegID 0, m2601 '
     'trade "3"): its trade holds 0 lots'),
])
def test_rows_their_lots_cannot_back_are_refused_with_the_whole_call(dalian, before, rows,
                                                                     refusal):
    dalian.load_combine_details(USER, before)
    with pytest.raises(ValueError, match=re.escape(refusal) + ".*nothing of this call is loaded"):
        dalian.load_combine_details(USER, rows)
    # Nothing of the refused call was kept: what the lots back still loads, once.
    if not before:
        dalian.load_combine_details(USER, GOOD)
    with pytest.raises(ValueError, match="holds that ComTradeID"):
        dalian.load_combine_details(USER, GOOD)

"""The funds after a fill, whichever of a funds answer and the fill's return the session handles
first: an answer the front delivered after the fill's return holds the fill, one it delivered
before does not, and the session's funds equal the exchange's at the fill's trade event and
after. The instrument's margin is nil and its fills come at its last price, so that the figures
the session values itself (margin in use, open profit) agree with the exchange's at once, and
only the counting of the fill can set the two apart."""

import threading
import time

import pytest

from velmora import linkwell
from velmora.libs import _coretest

from held_account import RB
from live_session import USER, as_dict, log_text, rb_exchange, started_sessions, wait_for

PRICE = 3500.0
FUNDS = ("Balance", "Available", "CurrMargin", "Commission", "CloseProfit", "PositionProfit",
         "CashIn", "FrozenMargin", "FrozenCommission")
# One lot at the ask, which is the last price: filled at once, worth what it cost.
BUY = dict(InstrumentID="rb2601", ExchangeID="SHFE", Direction="Buy", Offset="Open", Volume=1,
           LimitPrice=PRICE, HedgeFlag="1", advanced=None, OrderMemo="", avoid_self_trade=False)


@pytest.fixture
def exchange():
    ex = rb_exchange(RB, margin=0.0, close_today=0.0002)
    # A lot from an earlier day, so that the start-up asks for the instrument's quote.
    ex.load_position_details(USER, [dict(
        InstrumentID="rb2601", ExchangeID="SHFE", Direction="0", OpenDate="20261201",
        TradeID="      101", Volume=1, OpenPrice=PRICE - 50, TradeType="0", TradingDay="20261212",
        HedgeFlag="1", LastSettlementPrice=PRICE - 20, SettlementPrice=PRICE - 20)])
    ex.publish(dict(InstrumentID="rb2601", ExchangeID="SHFE", LastPrice=PRICE,
                    BidPrice1=PRICE - 1, BidVolume1=50, AskPrice1=PRICE, AskVolume1=50,
                    Volume=100, UpdateTime="09:30:00", PreSettlementPrice=PRICE - 20,
                    LowerLimitPrice=PRICE * 0.9, UpperLimitPrice=PRICE * 1.1))
    yield ex
    ex.close()


class HoldingChan:
    """The user's event channel; hold(worker, key) keeps the next event holding `key` that
    `worker` puts until release(), and the worker with it."""

    def __init__(self):
        self.inner = linkwell.ThreadChan()
        self.holding, self._go = threading.Event(), threading.Event()
        self._worker = self._key = None

    def hold(self, worker, key):
        self.holding.clear()
        self._go.clear()
        self._worker, self._key = worker.native_id, key

    def release(self):
        self._worker = None
        self._go.set()

    def put(self, item, *args, **kw):
        if self._worker and self._key in item and threading.get_native_id() == self._worker:
            self._worker = None
            self.holding.set()
            self._go.wait()
        self.inner.put(item)

    def next_with(self, key, timeout=5.0):
        """The next event that holds `key`; the events before it are passed over."""
        end = time.monotonic() + timeout
        while True:
            event = self.inner.get(timeout=max(end - time.monotonic(), 0.0))
            if key in event:
                return event


@pytest.fixture
def start(tmp_path, front):
    held = []

    def notify():
        held.append(HoldingChan())
        return dict(rtn_queue=held[-1], ans_queue=linkwell.ThreadChan(),
                    ans_order_queue=linkwell.ThreadChan())

    sessions = started_sessions(tmp_path, front, Notify=notify, quote_queue=linkwell.ThreadChan)
    yield next(sessions)
    # A worker still held would keep its session from ending.
    for chan in held:
        chan.release()
    next(sessions, None)


def differences(api, ex):
    theirs = as_dict(ex.funds(USER))
    ours = api.get_account()
    return {k: (ours[k], theirs[k]) for k in FUNDS if ours[k] != pytest.approx(theirs[k])}


def buy(api):
    assert isinstance(api.insert_order(dict(BUY)), dict)


def trade_event_of(rtn, ex, count):
    """The trade event of the exchange's trade number `count` (1 the first of the day)."""
    trade_id = as_dict(ex.trades(USER)[count - 1])["TradeID"]
    while True:
        event = rtn.next_with("trade")
        if any(t["TradeID"] == trade_id for t in event["trade"].values()):
            return event


def settled(api, ex):
    """The instrument's quote in the book, and the start-up's funds the exchange's."""
    assert wait_for(lambda: "rb2601" in api._Quote)
    assert wait_for(lambda: not differences(api, ex)), differences(api, ex)


def test_an_answer_delivered_after_a_fill_holds_it_though_merged_before_its_booking(start,
                                                                                    exchange):
    api = start()
    rtn = api._Notify["rtn_queue"]
    settled(api, exchange)
    # The trade-return consumer is held while it books the first fill, so the second fill's
    # return waits on its channel while a funds answer made after it is merged.
    rtn.hold(api.sendOnRtnTrade, "pos")
    buy(api)
    assert rtn.holding.wait(5.0)
    buy(api)
    assert wait_for(lambda: len(exchange.trades(USER)) == 2)
    assert isinstance(api.get_account_ctp({}), dict)
    # The session's own funds queries stay unanswered until the fills are booked.
    exchange.withhold_answer("ReqQryTradingAccount", times=100)
    rtn.release()
    trade_event_of(rtn, exchange, 2)
    assert not differences(api, exchange)
    exchange.release_answers("ReqQryTradingAccount")
    rtn.next_with("account")
    assert not differences(api, exchange)


def test_an_answer_delivered_before_a_fill_and_merged_after_it_counts_the_fill_on_top(
        start, exchange, monkeypatch):
    api = start()
    rtn = api._Notify["rtn_queue"]
    settled(api, exchange)
    # The funds-answer consumer is held in a position answer; the query sender gives up waiting
    # for that answer soon and sends a funds query, whose answer waits behind it.
    monkeypatch.setattr(_coretest.settings, "query_answer_timeout", 0.2)
    rtn.hold(api.sendrsp, "pos")
    api.sendreq("ReqQryInvestorPosition", {"InstrumentID": "rb2601"})
    assert rtn.holding.wait(5.0)
    kw = {}
    api.sendreq("ReqQryTradingAccount", kw)
    assert wait_for(lambda: f"发送成功,nRequestID:{kw['nRequestID']}," in log_text(api))
    exchange.withhold_answer("ReqQryTradingAccount", times=100)
    buy(api)
    # Booked while the earlier answer waits: counted once.
    trade_event_of(rtn, exchange, 1)
    assert not differences(api, exchange)
    rtn.release()
    # The earlier answer merged: the fill counted again on top of it.
    rtn.next_with("account")
    assert not differences(api, exchange)
    exchange.release_answers("ReqQryTradingAccount")
    rtn.next_with("account")
    assert not differences(api, exchange)


def test_an_answer_delivered_between_a_fills_order_return_and_its_trade_return_holds_it(start,
                                                                                        exchange):
    api = start()
    rtn = api._Notify["rtn_queue"]
    settled(api, exchange)
    # The exchange reports the fill on the order's return; the trade's return waits.
    exchange.withhold_answer("OnRtnTrade")
    buy(api)
    while rtn.next_with("order")["order"].popitem()[1]["OrderStatus"] != "0":
        pass
    # A funds answer the exchange made after the fill reaches the session before the trade does.
    assert isinstance(api.get_account_ctp({}), dict)
    exchange.withhold_answer("ReqQryTradingAccount", times=100)
    exchange.release_answers("OnRtnTrade")
    trade_event_of(rtn, exchange, 1)
    assert not differences(api, exchange)
    exchange.release_answers("ReqQryTradingAccount")
    rtn.next_with("account")
    assert not differences(api, exchange)

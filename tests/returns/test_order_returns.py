"""Order returns from the paper exchange: one book entry per order through its life, its events
in order, the order file, refused inserts and orders of another session of the account."""

import os
import threading

import pytest

from velmora.libs import _coretest
from velmora.libs import thosttraderapi as td

from live_session import USER, log_text, wait_for

INSERT = {"InstrumentID": "rb2601", "ExchangeID": "SHFE", "Direction": "Buy",
          "Offset": "Open", "Volume": 3, "LimitPrice": 3500.0, "HedgeFlag": "1",
          "advanced": None, "OrderMemo": "", "MinVolume": 1}


def insert(api, **fields):
    kw = dict(INSERT, **fields)
    assert _coretest.requests_order(api, "ReqOrderInsert", kw, 5.0)
    return kw["order_id"]


def cancel(api, oid):
    rec = api._OrderDict[oid]
    kw = {"order_id": oid, "ExchangeID": "SHFE", "InstrumentID": "rb2601",
          "OrderSysID": rec["OrderSysID"], "OrderMemo": ""}
    assert _coretest.requests_order(api, "ReqOrderAction", kw, 5.0)


class Pushes:
    """The order events of one session, gathered as they come."""

    def __init__(self, api):
        self.chan, self.seen = api._Notify["rtn_queue"], []

    def statuses(self, oid):
        while True:
            try:
                event = self.chan.get_nowait()
            except Exception:
                break
            if "order" in event:
                assert event["return"] is True
                self.seen += [(k, r) for k, r in event["order"].items()]
        return [r["OrderStatus"] for k, r in self.seen if k == oid]

    def until(self, oid, last):
        assert wait_for(lambda: last in self.statuses(oid)), self.statuses(oid)
        return self.statuses(oid)


def order_file(api):
    with open(os.path.join(api._logfile, "order.csv"), encoding="utf-8") as f:
        return f.read()


@pytest.mark.parametrize("finish, statuses", [
    ("fill", ["a", "3", "1", "0"]),
    ("cancel", ["a", "3", "1", "5"]),
])
def test_an_orders_life_keeps_one_entry_pushes_in_order_and_is_saved(start, exchange, finish,
                                                                     statuses):
    api = start()
    pushes = Pushes(api)
    exchange.partly_fill_next_order(1, 3500.0)
    oid = insert(api)
    pushes.until(oid, "1")
    assert wait_for(lambda: api._OrderDict[oid]["OrderSysID"].strip())
    if finish == "fill":
        # The resting rest meets the next quote.
        exchange.publish(dict(InstrumentID="rb2601", LastPrice=3500.0, AskPrice1=3500.0,
                              AskVolume1=10, BidPrice1=3499.0, BidVolume1=10, Volume=100,
                              UpdateTime="09:31:00", PreSettlementPrice=3480.0))
    else:
        cancel(api, oid)
    # The local record ("a" from the sender) and every return of the order are one entry.
    assert pushes.until(oid, statuses[-1])[-len(statuses):] == statuses
    assert [k for k in api._OrderDict if k == oid] == [oid]
    rec = api._OrderDict[oid]
    assert (rec["order_id"], rec["OrderStatus"], rec["VolumeTraded"]) == (
        oid, statuses[-1], 3 if finish == "fill" else 1)
    assert wait_for(lambda: f",{statuses[-1]}," in next(
        (line for line in order_file(api).splitlines() if oid in line), ""))
    assert "监测到外部下单" not in log_text(api)


def test_a_refused_insert_is_cancelled_with_the_brokers_text_and_pushed(start, exchange):
    api = start()
    pushes = Pushes(api)
    exchange.reject_next_order(31, "CTP:资金不足")
    kw = dict(INSERT)
    _coretest.requests_order(api, "ReqOrderInsert", kw, 5.0)
    oid = kw["order_id"]
    assert pushes.until(oid, "5")[-1] == "5"
    rec = api._OrderDict[oid]
    assert (rec["OrderStatus"], rec["StatusMsg"], rec["order_id"]) == ("5", "CTP:资金不足", oid)
    text = log_text(api)
    assert "OnRspOrderInsert报单失败,错误信息:CTP:资金不足,nRequestID:" in text
    assert " -OnErrRtnOrderInsert报单失败,错误信息:CTP:资金不足,委托单信息:" in text
    assert " -合约rb2601的报撤单统计:" in text


def refused_before_it_is_recorded(api, exchange, pushes):
    """An insert the exchange refuses whose refusal the session handles before the order sender
    has recorded it as sent: the sender stops between the send and that record. Its order_id."""
    exchange.reject_next_order(31, "CTP:资金不足")
    _coretest.requests_pause_before_insert_recorded()
    kw = dict(INSERT)
    held = set(api._OrderDict)
    placing = threading.Thread(
        target=lambda: _coretest.requests_order(api, "ReqOrderInsert", kw, 5.0), daemon=True)
    try:
        placing.start()
        assert _coretest.requests_wait_paused_after_insert_sent(5.0), "the insert never went out"
        # The refusal is in the book while the sender still stands before its record.
        assert wait_for(lambda: set(api._OrderDict) - held)
        (oid,) = set(api._OrderDict) - held
        pushes.until(oid, "5")
    finally:
        _coretest.requests_resume_after_insert_sent()
    placing.join(5.0)
    assert kw["order_id"] == oid
    return oid


def refused_after_it_is_recorded(api, exchange, pushes):
    exchange.reject_next_order(31, "CTP:资金不足")
    kw = dict(INSERT)
    _coretest.requests_order(api, "ReqOrderInsert", kw, 5.0)
    pushes.until(kw["order_id"], "5")
    return kw["order_id"]


def test_a_refused_insert_carries_the_sessions_ids_whichever_comes_first(start, exchange):
    """The refused request carries no front or session id: the record holds those the insert went
    out under, whether the refusal or the sender's record of the send comes first."""
    api = start()
    pushes = Pushes(api)
    records = []
    for refused in (refused_after_it_is_recorded, refused_before_it_is_recorded):
        oid = refused(api, exchange, pushes)
        rec = api._OrderDict[oid]
        assert (rec["order_id"], rec["OrderStatus"], rec["StatusMsg"]) == (
            oid, "5", "CTP:资金不足")
        assert oid == f"{rec['FrontID']}_{rec['SessionID']}_{rec['OrderRef']}"
        assert (rec["FrontID"], rec["SessionID"]) == (api._FrontID, api._SessionID)
        records.append(rec)
    # One record either way, but for what names the order.
    own = {"order_id", "OrderRef", "RequestID"}
    assert [{k: v for k, v in r.items() if k not in own} for r in records] == [
        {k: v for k, v in records[0].items() if k not in own}] * 2


def test_a_refusal_without_the_order_changes_only_its_status(start, exchange):
    api = start()
    pushes = Pushes(api)
    kw = dict(INSERT)
    assert _coretest.requests_order(api, "ReqOrderInsert", kw, 5.0)
    oid = kw["order_id"]
    pushes.until(oid, "3")
    before = dict(api._OrderDict[oid])
    assert before["InstrumentID"] == "rb2601" and before["OrderSysID"].strip()
    info = td.CThostFtdcRspInfoField(ErrorID=31, ErrorMsg="CTP:资金不足")
    api.OnRspOrderInsert(None, info, kw["nRequestID"], True)
    assert pushes.until(oid, "5")[-1] == "5"
    assert api._OrderDict[oid] == dict(before, OrderStatus="5", StatusMsg="CTP:资金不足")
    pushed = [r for k, r in pushes.seen if k == oid][-1]
    assert pushed == api._OrderDict[oid]


def test_an_order_of_another_session_is_entered_and_logged_once(start, exchange):
    api, other = start(), start()
    pushes = Pushes(api)
    oid = insert(other, Direction="Sell", Offset="Open", Volume=2, LimitPrice=3600.0)
    assert pushes.until(oid, "3")[-2:] == ["a", "3"]
    assert (api._FrontID, api._SessionID) != (other._FrontID, other._SessionID)
    # Both sessions write to the account's one log: the entering session writes no such line.
    lines = [line for line in log_text(api).splitlines() if "监测到外部下单" in line]
    assert len(lines) == 1
    # The status is that of the first return, which entered the order.
    assert lines[0].endswith(
        " -监测到外部下单,合约rb2601,方向:开空,数量:2,价格:3600.0,状态:报单已提交"
        f",order_id:{oid},本端-FrontID:{api._FrontID}-SessionID:{api._SessionID}")

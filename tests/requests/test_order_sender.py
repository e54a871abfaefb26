"""The order sender against the paper exchange: the local order record, the answers of inserts
and cancels, failed sends, withdrawn inserts and inserts that outlive their front session."""

import threading

import pytest

from velmora.libs import _coretest

from request_helpers import USER, log_text, wait_for

INSERT = {"InstrumentID": "rb2601", "ExchangeID": "SHFE", "Direction": "Buy",
          "Offset": "Open", "Volume": 3, "LimitPrice": 3500.0, "HedgeFlag": "1",
          "advanced": None, "OrderMemo": "m1", "MinVolume": 1}


@pytest.fixture
def api(api):
    """The logged-in session with its order-return consumer stopped: the relayed login leaves the
    session's ids unset, so the exchange's returns would enter the book under other keys."""
    api._OnRtnOrderqueue.put("exception")
    assert api.sendOnRtnOrder.join(2.0)
    return api


def order(api, name, kw, timeout=1.0):
    return _coretest.requests_order(api, name, kw, timeout)


def in_thread(fn):
    box = {}
    t = threading.Thread(target=lambda: box.update(result=fn()))
    t.start()
    return t, box


def test_sent_insert_is_in_the_book_as_a_local_order(api):
    # The exchange refuses to close what is not held; that comes later as an order return.
    kw = dict(INSERT, Direction="Sell", Offset="CloseToday")
    answer = order(api, "ReqOrderInsert", kw)
    oid = kw["order_id"]
    n = kw["nRequestID"]
    assert list(answer) == [oid] and oid == f"vmtrd_vmtrd_{kw['OrderRef']}"
    rec = answer[oid]
    expected = {"StatusMsg": "vmtrd报单已报送", "OrderStatus": "a", "Direction": "1",
                "CombOffsetFlag": "3", "CombHedgeFlag": "1", "LimitPrice": 3500.0,
                "VolumeTotalOriginal": 3, "VolumeTotal": 3, "RequestID": n,
                "InstrumentID": "rb2601", "ExchangeID": "SHFE", "OrderRef": kw["OrderRef"],
                "MinVolume": 1, "OrderMemo": "m1", "order_id": oid, "OrderSysID": "",
                "VolumeTraded": 0}
    assert {k: rec[k] for k in expected} == expected
    assert api._OrderDict[oid] == rec
    assert f" -报单:发送成功,nRequestID:{n},参数:" in log_text(api)


def test_an_order_return_that_came_first_stays_in_the_book(api):
    api._is_login = False
    ref = api._OrderRef + 1
    oid = f"vmtrd_vmtrd_{ref}"
    t, box = in_thread(lambda: order(api, "ReqOrderInsert", dict(INSERT)))
    assert wait_for(lambda: api._nRequestID >= 3 and api._OrderRef == ref)
    api._OrderDict = {oid: {"order_id": oid, "OrderStatus": "3", "OrderSysID": "  12"}}
    api._is_login = True
    t.join(2.0)
    rec = box["result"][oid]
    assert (rec["OrderStatus"], rec["OrderSysID"], rec["StatusMsg"]) == ("3", "  12", "")
    assert api._OrderDict == {oid: rec}


def test_sent_cancel_answers_at_once(api):
    kw = {"order_id": "1_2_3", "ExchangeID": "SHFE", "InstrumentID": "rb2601",
          "OrderSysID": "99", "OrderMemo": ""}
    assert order(api, "ReqOrderAction", kw) == {"1_2_3": "vmtrd撤单已报送"}
    assert api._OrderDict == {}


@pytest.mark.parametrize("no_log", [False, True])
def test_failed_send_answers_with_its_line(api, exchange, capsys, no_log):
    exchange.set_return_code("ReqOrderInsert", -3)
    kw = dict(INSERT, no_log=no_log)
    answer = order(api, "ReqOrderInsert", kw)
    assert answer.endswith("\n") and " -报单:表示每秒发送请求数超过许可数,nRequestID:" in answer
    # Printed after the answer, even with no_log; logged before the print.
    printed = []

    def shown():
        printed.append(capsys.readouterr().out)
        return answer in "".join(printed)

    assert wait_for(shown)
    assert (answer in log_text(api)) is not no_log
    assert api._OrderDict == {} and exchange.orders(USER) == []


def test_timed_out_insert_is_withdrawn_and_never_sent(api, exchange):
    api._is_login = False
    kw = dict(INSERT)
    assert order(api, "ReqOrderInsert", kw, timeout=0.05) is None
    api._is_login = True
    assert wait_for(lambda: "报单:等待超时已撤回,未发送" in log_text(api))
    # The next order goes out normally, and only it reaches the exchange.
    kw2 = dict(INSERT)
    assert kw2["InstrumentID"] and order(api, "ReqOrderInsert", kw2)
    assert wait_for(lambda: [o.OrderRef for o in exchange.orders(USER)] == [kw2["OrderRef"]])
    assert list(api._OrderDict) == [kw2["order_id"]]


def test_insert_registered_before_a_new_front_session_goes_out_under_it(api, exchange):
    api._is_login = False
    kw = dict(INSERT)
    t, box = in_thread(lambda: order(api, "ReqOrderInsert", kw))
    assert wait_for(lambda: "order_id" in api._ReqID.get(api._nRequestID, {}))
    first_ref = api._OrderRef
    _coretest.requests_set_session_ids(api, "1", "7")
    api._is_login = True
    t.join(2.0)
    ref = str(first_ref + 1)
    oid = f"1_7_{ref}"
    assert kw["order_id"] == oid and list(box["result"]) == [oid]
    rec = box["result"][oid]
    assert (rec["FrontID"], rec["SessionID"], rec["OrderRef"]) == (1, 7, ref)
    assert wait_for(lambda: [o.OrderRef for o in exchange.orders(USER)] == [ref])


@pytest.fixture
def login_after_numbering():
    """A login that gives the session new ids once the next insert is numbered, before the rest
    of its registration."""
    yield lambda front, session: _coretest.requests_login_after_numbering((front, session))
    _coretest.requests_login_after_numbering(None)


def test_a_login_while_an_insert_registers_leaves_its_key_and_its_ids_in_one_session(
        api, exchange, login_after_numbering):
    api._is_login = False
    first_ref = api._OrderRef + 1
    login_after_numbering("1", "7")
    kw = dict(INSERT)
    t, box = in_thread(lambda: order(api, "ReqOrderInsert", kw))
    assert wait_for(lambda: "order_id" in api._ReqID.get(api._nRequestID, {}))
    api._is_login = True
    t.join(2.0)
    # Registered under the earlier session as a whole, it goes out under the new one.
    ref = str(first_ref + 1)
    oid = f"1_7_{ref}"
    assert list(box["result"]) == [oid]
    assert (kw["order_id"], kw["FrontID"], kw["SessionID"], kw["OrderRef"]) == (oid, 1, 7, ref)
    rec = box["result"][oid]
    assert (rec["FrontID"], rec["SessionID"], rec["OrderRef"]) == (1, 7, ref)
    assert f"'order_id': '{oid}'" in log_text(api)
    assert wait_for(lambda: [o.OrderRef for o in exchange.orders(USER)] == [ref])


def test_stop_item_ends_the_sender_while_logged_out(api):
    api._is_login = False
    api._sendReqQryqueue_order.put("exception")
    assert api.sendreqqry_order.join(2.0)

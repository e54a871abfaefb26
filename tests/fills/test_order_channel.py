"""Orders from the user's order channel: a request that could not be answered under its ReqID is
refused before it runs, so nothing reaches the exchange under an answer saying it did not."""

from fill_account import MARKET
from fill_helpers import ORDER
from live_session import USER, wait_for

MISSING = " -请求未执行:请求缺少ReqID"


def test_an_order_request_without_ReqID_is_refused_and_never_sent(start, exchange):
    api = start()
    answers = api._Notify["ans_order_queue"]
    # A buy below the market rests in the exchange's book.
    insert = dict(ORDER, reqfuncname="insert_order", InstrumentID="rb2601", ExchangeID="SHFE",
                  Direction="Buy", Offset="Open", Volume=1, LimitPrice=MARKET["rb2601"][1] - 100)
    api._Orderqueue.put(dict(insert))
    refused = answers.get(timeout=5.0)
    assert list(refused) == [None, "return"] and MISSING in refused[None]
    api._Orderqueue.put(dict(insert, ReqID=1))
    (oid,) = answers.get(timeout=5.0)[1]
    assert wait_for(lambda: api._OrderDict[oid]["OrderStatus"] == "3")
    cancel = {"reqfuncname": "cancel_order", "order_id": oid, "OrderMemo": ""}
    api._Orderqueue.put(dict(cancel))
    refused = answers.get(timeout=5.0)
    assert list(refused) == [None, "return"] and MISSING in refused[None]
    # One order reached the exchange, and it still works there.
    assert [o.OrderStatus for o in exchange.orders(USER)] == ["3"]
    api._Orderqueue.put(dict(cancel, ReqID=2))
    assert answers.get(timeout=5.0)[2] == {oid: "vmtrd撤单已报送"}
    assert wait_for(lambda: api._OrderDict[oid]["OrderStatus"] == "5")

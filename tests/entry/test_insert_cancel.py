"""Placing and cancelling orders on a live session: what is sent and answered, and every refusal
answered as its logged message with nothing sent."""

import math

import pytest

from live_session import USER, log_text, wait_for
from velmora.libs import _coretest

SURROGATE = "\ud800"  # text UTF-8 cannot hold

ORDER = dict(InstrumentID="rb2601", ExchangeID="SHFE", Direction="Buy", Offset="Open", Volume=1,
             LimitPrice=3520.0, avoid_self_trade=False, HedgeFlag="1", advanced=None,
             OrderMemo="t", _signal_quote={"LastPrice": 3520.0})


def order(**changes):
    return {k: v for k, v in dict(ORDER, **changes).items() if v is not KeyError}


def loaded_order_id(api, ref):
    """The key of the day's loaded order with that reference."""
    return next(k for k, o in api._OrderDict.items() if o["OrderRef"].strip() == ref)


def test_valid_limit_order_answers_its_local_record(api, exchange):
    i = order()
    answer = api.insert_order(i)
    oid = i["order_id"]
    assert list(answer) == [oid]
    rec = answer[oid]
    assert (rec["InstrumentID"], rec["LimitPrice"], rec["VolumeTotalOriginal"]) == (
        "rb2601", 3520.0, 1)
    assert i["wait_return"] is True and "_signal_quote" not in i and i["reqfunc"]
    assert wait_for(lambda: any(o.OrderRef == i["OrderRef"] for o in exchange.orders(USER)))


def test_truth_value_volume_is_one_lot(api, exchange):
    i = order(Volume=True)
    answer = api.insert_order(i)
    assert isinstance(answer, dict)
    assert wait_for(lambda: [o.VolumeTotalOriginal for o in exchange.orders(USER)
                             if o.OrderRef == i["OrderRef"]] == [1])


@pytest.mark.parametrize("memo, sent", [("", "vmtrd"), (None, "vmtrd"), (0, "vmtrd"),
                                        (False, "vmtrd"), ([], "vmtrd"), ({}, "vmtrd"),
                                        ("mine", "mine"), ("x" * 12, "x" * 12)])
def test_a_false_memo_sends_the_clients_mark(api, exchange, memo, sent):
    i = order(OrderMemo=memo)
    assert isinstance(api.insert_order(i), dict)
    assert wait_for(lambda: [o.OrderMemo for o in exchange.orders(USER)
                             if o.OrderRef == i["OrderRef"]] == [sent])


def test_limits_the_quote_does_not_carry_leave_every_price_to_the_other_checks(api, exchange):
    # Both limits are CTP's largest double: no price is beyond them.
    i = order(InstrumentID="nl2601", ExchangeID="DCE", LimitPrice=3500.0)
    answer = api.insert_order(i)
    assert list(answer) == [i["order_id"]], answer
    assert wait_for(lambda: any(o.OrderRef == i["OrderRef"] for o in exchange.orders(USER)))
    off_tick = api.insert_order(order(InstrumentID="nl2601", ExchangeID="DCE", LimitPrice=3500.5))
    assert ":报单价格不是最小变动价位整数倍" in off_tick


def sent_as_its_own_record(api, exchange, **changes):
    """Sends an order the way the order sender does and keeps its local record: the front takes
    the order and sends nothing back."""
    exchange.set_return_code("ReqOrderInsert", 0)
    kw = dict(InstrumentID="rb2601", ExchangeID="SHFE", Direction="Buy", Offset="Open",
              Volume=1, LimitPrice=None, HedgeFlag="1", advanced=None, OrderMemo="")
    kw.update(changes)
    assert _coretest.requests_order(api, "ReqOrderInsert", kw, 5.0)
    rec = api._OrderDict[kw["order_id"]]
    assert rec["OrderStatus"] == "a"
    return rec


def test_a_market_orders_own_record_is_valued_at_its_quote(api, exchange):
    rec = sent_as_its_own_record(api, exchange)
    assert math.isnan(rec["LimitPrice"])  # no price of its own yet
    # The session quotes nothing (no quote channel): the front's snapshot prices it, 3520.0 a
    # unit, 10 units a lot, 12 % margin, 0.01 % commission.
    assert api.get_frozen_margin("rb2601", True) == pytest.approx(4224.0)
    assert api.get_frozen_commission("rb2601", True) == pytest.approx(3.52)


def test_a_spreads_frozen_margin_asks_the_front_for_its_legs_quotes(api, exchange):
    for leg, price in (("a2601", 4100.0), ("a2605", 4150.0)):
        exchange.publish(dict(InstrumentID=leg, ExchangeID="DCE", LastPrice=price, Volume=10,
                              BidPrice1=price - 1, BidVolume1=1, AskPrice1=price + 1,
                              AskVolume1=1, UpperLimitPrice=price * 1.1,
                              LowerLimitPrice=price * 0.9, UpdateTime="09:30:00"))
    spread = "SP a2601&a2605"
    sent_as_its_own_record(api, exchange, InstrumentID=spread, ExchangeID="DCE", Volume=2,
                           LimitPrice=-50.0)
    # Without block only the quote book answers, and it holds neither leg.
    assert api.get_frozen_margin(spread) == 0.0
    # With block the legs' snapshots give the dearer leg's price, at the first leg's rates.
    assert api.get_frozen_margin(spread, True) == pytest.approx(2 * 4150.0 * 10 * 0.12)
    assert api.get_frozen_margin("", True) >= 2 * 4150.0 * 10 * 0.12


RESTING_BUY_AT_BID = order(InstrumentID="au2602", LimitPrice=559.0)
WORKING_CLOSE = order(InstrumentID="m2601", ExchangeID="DCE", LimitPrice=2895.0, Direction="Sell",
                      Offset="Close", Volume=2)

INSERT_REFUSALS = [
    # (request changes, an order placed first, message part)
    (dict(InstrumentID="xx2601"), None, " -报单失败,不支持的合约xx2601\n"),
    (dict(LimitPrice=3520.5), None, ":报单价格不是最小变动价位整数倍,最小变动价位:1.0,报单参数:"),
    (dict(LimitPrice=3900.0), None, ":报单价格超过停板价范围,涨停价:"),
    (dict(Volume=501), None, ":报单数量超过限价单最大下单量,限价单最大下单量:500,报单参数:"),
    (dict(Offset="CloseYesterday"), None, " -报单失败,输入参数不合法,价格:3520.0,数量:1,"),
    (dict(Volume=1.0), None, "输入参数不合法,价格:3520.0,数量:1.0,"),
    # A price given as text shows as written.
    (dict(LimitPrice="3520", Direction="Up"), None, "输入参数不合法,价格:3520,数量:1,"),
    (dict(LimitPrice="3520"), None, ":输入价格或下单数量错误,报单参数:"),
    # A hedge flag or memo that is not text would reach the exchange as its printed form.
    (dict(HedgeFlag=1), None, " -报单失败,输入参数不合法,价格:3520.0,数量:1,"),
    (dict(HedgeFlag=None), None, " -报单失败,输入参数不合法,价格:3520.0,数量:1,"),
    (dict(OrderMemo=7), None, " -报单失败,输入参数不合法,价格:3520.0,数量:1,"),
    (dict(HedgeFlag=object()), None, " -报单失败,输入参数不合法,价格:3520.0,数量:1,"),
    (dict(OrderMemo=["x"]), None, " -报单失败,输入参数不合法,价格:3520.0,数量:1,"),
    # A memo longer than the order's memo field (12 bytes) is refused, not cut.
    (dict(OrderMemo="x" * 13), None, " -报单失败,输入参数不合法,价格:3520.0,数量:1,"),
    (dict(OrderMemo="一二三四五"), None, " -报单失败,输入参数不合法,价格:3520.0,数量:1,"),
    (dict(InstrumentID="au2602", Direction="Sell", LimitPrice=559.0, avoid_self_trade=True),
     RESTING_BUY_AT_BID, ":买一价559.0存在未成交的挂单,未成交数量1,有自成交可能"),
    (dict(InstrumentID="mk2601", ExchangeID="DCE", LimitPrice=None), None,
     ":mk2601无可用行情价格,不能计算下单保证金"),
    (dict(InstrumentID="IF2601", ExchangeID="CFFEX", LimitPrice=3900.0, Volume=400), None,
     ":可用资金不足,可用资金:"),
    # SHFE: a plain close draws on the earlier lots only (3 of 5).
    (dict(Direction="Sell", Offset="Close", Volume=4), None,
     ":rb2601多头平昨仓数量超过可用昨持仓量,可用:3,报单参数:"),
    (dict(InstrumentID="m2601", ExchangeID="DCE", LimitPrice=2890.0, Direction="Sell",
          Offset="CloseToday", Volume=5), None, ":m2601多头平仓数量超过可用持仓量,可用:4"),
    # A working close holds its lots (DCE: 4 held, 2 of them in a resting sell).
    (dict(InstrumentID="m2601", ExchangeID="DCE", LimitPrice=2895.0, Direction="Sell",
          Offset="Close", Volume=3), WORKING_CLOSE, ":m2601多头平仓数量超过可用持仓量,可用:2"),
    # Requests no check could run on are refused as well, never ending the caller.
    (dict(LimitPrice=KeyError), None, " -报单失败,缺少参数:LimitPrice,参数:"),
    (dict(InstrumentID="rb2605", LimitPrice=3500.0), None, ":rb2605无行情,不能报单"),
    (dict(InstrumentID="zz2601", ExchangeID="DCE", LimitPrice=100.0), None,
     ":报单价格不是最小变动价位整数倍,最小变动价位:0.0,"),
] + [
    # Text that no CTP field can carry, under any key the order reads, is refused before
    # anything is read.
    (dict(((key, SURROGATE),)), None, " -报单失败,输入参数不合法,参数:{")
    for key in ("InstrumentID", "ExchangeID", "Direction", "Offset", "Volume", "LimitPrice",
                "avoid_self_trade", "HedgeFlag", "advanced", "OrderMemo", "MinVolume",
                "ctp_error")
]


@pytest.mark.parametrize("changes, first, part", INSERT_REFUSALS)
def test_insert_refusals_are_logged_answers_and_send_nothing(api, exchange, capsys, changes,
                                                             first, part):
    if first:
        placed = api.insert_order(dict(first))
        assert isinstance(placed, dict)
        # The exchange's return for it replaces the local record: let it land first.
        (oid,) = placed
        assert wait_for(lambda: api._OrderDict[oid]["OrderStatus"] != "a")
    sent = len(exchange.orders(USER))
    book = dict(api._OrderDict)
    i = order(**changes)
    answer = api.insert_order(i)
    assert isinstance(answer, str) and part in answer, answer
    assert answer in log_text(api) and answer in capsys.readouterr().out
    assert "_signal_quote" not in answer
    assert len(exchange.orders(USER)) == sent and api._OrderDict == book


CANCEL_REFUSALS = [
    # (order reference of the day's order, request changes, message part)
    ("7", {}, " -委托单已结束,不可重复撤单,参数:{'order_id': "),
    (None, {"order_id": "9_9_9"}, " -撤单失败,委托单不存在,参数:{'order_id': '9_9_9'"),
    ("6", {"OrderMemo": KeyError}, " -撤单失败,缺少参数:OrderMemo,参数:"),
    (None, {"order_id": KeyError}, " -撤单失败,缺少参数:order_id,参数:"),
    ("6", {"OrderMemo": ["x"]}, " -撤单失败,输入参数不合法,参数:{'order_id': "),
    ("6", {"OrderMemo": "x" * 13}, " -撤单失败,输入参数不合法,参数:{'order_id': "),
    ("6", {"OrderMemo": 7}, " -撤单失败,输入参数不合法,参数:{'order_id': "),
    ("6", {"OrderMemo": SURROGATE}, " -撤单失败,输入参数不合法,参数:{'order_id': "),
    (None, {"order_id": SURROGATE}, " -撤单失败,输入参数不合法,参数:{'order_id': "),
]


@pytest.mark.parametrize("ref, changes, part", CANCEL_REFUSALS)
def test_cancel_refusals_are_logged_answers_and_send_nothing(api, ref, changes, part):
    i = {"order_id": loaded_order_id(api, ref) if ref else None, "OrderMemo": ""}
    i = {k: v for k, v in dict(i, **changes).items() if v is not KeyError}
    asked = api._nRequestID
    given = dict(i)
    answer = api.cancel_order(i)
    assert isinstance(answer, str) and part in answer, answer
    assert answer in log_text(api)
    assert i == given and api._nRequestID == asked


@pytest.mark.parametrize("memo", ["", 0, []])
def test_cancel_of_a_working_order_is_acknowledged(api, memo):
    oid = loaded_order_id(api, "6")
    i = {"order_id": oid, "OrderMemo": memo}
    assert api.cancel_order(i) == {oid: "vmtrd撤单已报送"}
    assert (i["InstrumentID"], i["ExchangeID"], i["OrderSysID"].strip(), i["wait_return"]) == (
        "au2602", "SHFE", "9006", True)
    # The exchange's return books the cancellation; a second cancel is then refused.
    assert wait_for(lambda: api._OrderDict[oid]["OrderStatus"] == "5")
    again = api.cancel_order({"order_id": oid, "OrderMemo": ""})
    assert isinstance(again, str) and "委托单已结束,不可重复撤单" in again


def test_order_queue_items_are_answered_on_their_channel(api, chans):
    answers = chans["ans_order_queue"]
    api._Orderqueue.put(dict(order(), reqfuncname="insert_order", ReqID=1))
    placed = answers.get(timeout=5.0)
    assert list(placed) == [1, "return"] and len(placed[1]) == 1
    oid = next(iter(placed[1]))
    api._Orderqueue.put(dict(order(Volume=0), reqfuncname="insert_order", ReqID=2))
    assert ":报单数量小于限价单最小下单量,限价单最小下单量:1" in answers.get(timeout=5.0)[2]
    api._Orderqueue.put({"reqfuncname": "cancel_order", "ReqID": 3, "order_id": oid,
                         "OrderMemo": ""})
    assert answers.get(timeout=5.0)[3] == {oid: "vmtrd撤单已报送"}


def test_text_no_field_can_carry_is_refused_on_the_order_channel(api, exchange, chans):
    sent, asked = len(exchange.orders(USER)), api._nRequestID
    api._Orderqueue.put(dict(order(HedgeFlag=SURROGATE), reqfuncname="insert_order", ReqID=1))
    api._Orderqueue.put({"reqfuncname": "cancel_order", "ReqID": 2,
                         "order_id": loaded_order_id(api, "6"), "OrderMemo": SURROGATE})
    answers = [chans["ans_order_queue"].get(timeout=5.0) for _ in range(2)]
    assert " -报单失败,输入参数不合法,参数:{" in answers[0][1]
    assert "'HedgeFlag': '\\\\ud800'" in answers[0][1]
    assert " -撤单失败,输入参数不合法,参数:{" in answers[1][2]
    assert len(exchange.orders(USER)) == sent and api._nRequestID == asked


def test_text_no_field_can_carry_goes_with_an_order_that_never_reads_it(api, exchange, chans):
    # A text ReqID and a key of the caller's own: the order and the cancel go, each answered
    # under the caller's own ReqID.
    answers = chans["ans_order_queue"]
    api._Orderqueue.put(dict(order(note=SURROGATE), reqfuncname="insert_order", ReqID=SURROGATE))
    placed = answers.get(timeout=5.0)
    assert list(placed) == [SURROGATE, "return"], placed
    (oid,) = placed[SURROGATE]
    ref = api._OrderDict[oid]["OrderRef"]
    assert wait_for(lambda: any(o.OrderRef == ref for o in exchange.orders(USER)))
    api._Orderqueue.put({"reqfuncname": "cancel_order", "ReqID": SURROGATE, "order_id": oid,
                         "OrderMemo": "", "note": SURROGATE})
    assert answers.get(timeout=5.0) == {SURROGATE: {oid: "vmtrd撤单已报送"}, "return": True}
    assert wait_for(lambda: api._OrderDict[oid]["OrderStatus"] == "5")


def test_text_no_field_can_carry_goes_unread_when_called_directly(api, exchange):
    i = order(ReqID=SURROGATE, note=SURROGATE)
    answer = api.insert_order(i)
    assert list(answer) == [i["order_id"]], answer
    assert wait_for(lambda: any(o.OrderRef == i["OrderRef"] for o in exchange.orders(USER)))
    assert (i["ReqID"], i["note"]) == (SURROGATE, SURROGATE)  # the caller's own values
    oid = loaded_order_id(api, "6")
    assert api.cancel_order({"order_id": oid, "OrderMemo": "", "note": SURROGATE}) == {
        oid: "vmtrd撤单已报送"}


def test_an_order_whose_answer_could_not_be_told_apart_is_refused_unsent(api, exchange, chans):
    # Under ReqID "return" the answer would collapse to {"return": True}: a sent order would
    # read as unanswered.
    sent, asked = len(exchange.orders(USER)), api._nRequestID
    api._Orderqueue.put(dict(order(), reqfuncname="insert_order", ReqID="return"))
    answer = chans["ans_order_queue"].get(timeout=5.0)
    assert list(answer) == [None, "return"], answer
    assert " -请求未执行:ReqID不能作为应答的键,参数:" in answer[None]
    assert len(exchange.orders(USER)) == sent and api._nRequestID == asked


@pytest.mark.parametrize("name, call, label", [
    ("ReqOrderInsert", lambda api: api.insert_order(order()), "报单"),
    ("ReqOrderAction", lambda api: api.cancel_order(
        {"order_id": loaded_order_id(api, "6"), "OrderMemo": ""}), "撤单"),
])
def test_failed_send_answers_the_senders_line(api, exchange, capsys, name, call, label):
    exchange.set_return_code(name, -3)
    answer = call(api)
    assert isinstance(answer, str) and "表示每秒发送请求数超过许可数" in answer
    capsys.readouterr()
    assert wait_for(lambda: f" -{label}错误,错误信息:{answer}" in log_text(api))
    assert f"{label}错误,错误信息" not in capsys.readouterr().out


def test_late_answer_is_never_taken_by_the_next_order(api, exchange, capsys):
    _coretest.settings.order_answer_timeout = 0.05
    api._is_login = False
    first = order()
    answer = api.insert_order(first)
    assert " -报单错误,获取回报超时,参数:" in answer
    assert answer.endswith("请检查网络\n") and answer in capsys.readouterr().out
    api._is_login = True
    _coretest.settings.order_answer_timeout = 5.0
    second = order()
    assert list(api.insert_order(second)) == [second["order_id"]]
    refs = lambda: [o.OrderRef for o in exchange.orders(USER)]  # noqa: E731
    assert wait_for(lambda: second["OrderRef"] in refs())
    assert first["OrderRef"] not in refs() and first["order_id"] not in api._OrderDict


def test_late_cancel_answer_is_never_taken_by_the_next_order(api, exchange, capsys):
    _coretest.settings.order_answer_timeout = 0.05
    api._is_login = False
    answer = api.cancel_order({"order_id": loaded_order_id(api, "6"), "OrderMemo": ""})
    assert " -撤单错误,获取回报超时,参数:" in answer and answer.endswith("请检查网络\n")
    assert answer in capsys.readouterr().out
    api._is_login = True
    _coretest.settings.order_answer_timeout = 5.0
    i = order()
    assert list(api.insert_order(i)) == [i["order_id"]]
    # The withdrawn cancel never reached the exchange: the order still rests there.
    assert [o.OrderStatus for o in exchange.orders(USER) if o.OrderRef.strip() == "6"] == ["3"]

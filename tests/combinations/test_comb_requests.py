"""Exchange combination requests through the session on the paper exchange: true only on the
exchange's verdict that the action took effect, with the books and the position event already
following it; every refusal answers none; and the combined positions of unlisted ids."""

import ast
import threading

import pytest

from velmora.libs import thosttraderapi as tdapi

from comb_account import SP
from live_session import log_text, wait_for

SPC = "SPC a2405&a2409"  # a combination the instrument table does not list


def request(CombDirection, Volume, InstrumentID=SPC, ExchangeID="DCE", **kw):
    return dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, Volume=Volume, Direction="Buy",
                CombDirection=CombDirection, HedgeFlag="1", **kw)


def combined(api, InstrumentID):
    """{LegID: TotalAmt} of the session's combination details of InstrumentID."""
    out = {}
    for c in api._PositionCombineDetailDict.values():
        if c["CombInstrumentID"] == InstrumentID:
            out[c["LegID"]] = out.get(c["LegID"], 0) + c["TotalAmt"]
    return out


def pushed_positions(api):
    """The position records pushed on "rtn_queue" so far, in order."""
    chan, out = api._Notify["rtn_queue"], []
    while not chan.empty():
        event = chan.get_nowait()
        if "pos" in event:
            out.extend(event["pos"].items())
    return out


def test_a_combination_that_takes_effect_is_booked_and_pushed_before_true(start):
    api = start()
    pushed_positions(api)
    i = request("Comb", 2)
    assert api.insert_comb_action(i) is True
    assert (i["reqfuncname"], i["wait_return"], i["reqfunc"]) == (
        "ReqCombActionInsert", True, "ReqQry")
    # Nothing is waited for after the verdict: the books and the event are there already.
    assert combined(api, SPC) == {0: 2, 1: 2}
    pos = dict(pushed_positions(api))
    assert pos[SPC]["pos_long"] == 2
    assert list(api.get_comb_action_pos()) == [SPC]
    assert api.get_comb_action_pos()[SPC]["pos_long"] == 2

    assert api.insert_comb_action(request("UnComb", 2)) is True
    assert sum(combined(api, SPC).values()) == 0
    assert dict(pushed_positions(api))[SPC]["pos_long"] == 0
    # The cache keeps the entry after the split, as its last refresh computed it.
    assert api.get_comb_action_pos()[SPC]["pos_long"] == 0
    assert " -申请组合错误" not in log_text(api)


def test_a_listed_combination_is_never_a_combined_position_of_its_own(start):
    api = start()
    api.get_position(SP)
    assert api.insert_comb_action(request("Comb", 1, InstrumentID=SP)) is True
    assert SP in api._Position
    assert api.get_comb_action_pos() == {}


def test_the_exchanges_refusal_answers_none_and_books_nothing(start):
    api = start()
    pushed_positions(api)
    i = request("Comb", 4)  # one lot more than either leg holds
    assert api.insert_comb_action(i) is None
    text = log_text(api)
    assert "持仓不足" in text
    assert " -申请组合错误,请检查网络或参数,参数{" in text
    assert combined(api, SPC) == {}
    assert pushed_positions(api) == []


def test_the_fronts_refusal_answers_none_after_its_two_lines(start):
    api = start()
    assert api.insert_comb_action(request("Comb", 1, InstrumentID="SP rb2405&rb2409",
                                          ExchangeID="SHFE")) is None
    text = log_text(api)
    refused = text.index(" -OnRspCombActionInsert申请组合失败,错误信息:")
    record = text.index(" -申请组合失败,", refused)
    assert text.index(" -申请组合错误,请检查网络或参数,参数", record) > record


@pytest.mark.parametrize("change, missing", [
    ({"CombDirection": "0"}, "0"),
    ({"Direction": "Long"}, "Long"),
    ({"HedgeFlag": None}, "HedgeFlag"),
])
def test_a_malformed_request_raises_before_anything_is_sent(start, change, missing):
    api = start()
    i = request("Comb", 1)
    for k, v in change.items():
        if v is None:
            del i[k]
        else:
            i[k] = v
    before = api._nRequestID
    with pytest.raises(KeyError) as e:
        api.insert_comb_action(i)
    assert e.value.args[0] == missing
    assert api._nRequestID == before
    assert i["wait_return"] is True


def test_a_reply_without_error_is_no_verdict(start):
    """Only the exchange's verdict ends the wait: an error-free reply of the front that comes
    first must not make a refused combination a success."""
    api = start()
    # The order-return consumer holds the verdict back while the session counts as logged out;
    # the query sender and the answer consumer go on.
    api._is_login = False
    result = []
    caller = threading.Thread(target=lambda: result.append(api.insert_comb_action(
        request("Comb", 4, InstrumentID=SP))))
    caller.start()
    assert wait_for(lambda: any(r.get("reqfuncname") == "ReqCombActionInsert" and r.get("on_road")
                                for r in api._ReqID.values()))
    n = api._nRequestID
    api.OnRspCombActionInsert(tdapi.CThostFtdcInputCombActionField(InstrumentID=SP), None, n, True)
    assert not wait_for(lambda: result, timeout=0.2)
    api._is_login = True
    caller.join(5.0)
    assert result == [None]
    assert "持仓不足" in log_text(api)
    assert combined(api, SP) == {}


def test_served_from_the_request_channel(start):
    api = start()
    answers = api._Notify["ans_queue"]
    api._Reqqueue.put(dict(request("Comb", 1), reqfuncname="insert_comb_action", ReqID=5))
    assert answers.get(timeout=5.0) == {5: True, "return": True}
    api._Reqqueue.put({"reqfuncname": "get_comb_action_pos", "ReqID": 6})
    got = answers.get(timeout=5.0)
    assert list(got[6]) == [SPC] and got[6][SPC]["pos_long"] == 1
    api._Reqqueue.put(dict(request("Comb", 9), reqfuncname="insert_comb_action", ReqID=7))
    assert answers.get(timeout=5.0) == {7: None, "return": True}


ENGINE_KEYS = ["wait_return", "reqfuncname", "reqfunc", "product", "nRequestID", "FrontID",
               "SessionID", "on_road"]


@pytest.mark.parametrize("item, head", [
    # Through the request channel: the caller's reqfuncname keeps its place, with its new value.
    (dict(reqfuncname="insert_comb_action", ReqID=7, **request("Comb", 9)),
     " -申请组合错误,请检查网络或参数,参数"),
    (dict(reqfuncname="qry_comb_leg", ReqID=8, LegInstrumentID="b2405"), " -查询组合腿信息失败,参数:"),
    # Called directly: what the request gains comes after the caller's keys.
    (request("Comb", 9), " -申请组合错误,请检查网络或参数,参数"),
    ({"LegInstrumentID": "b2405", "note": 1}, " -查询组合腿信息失败,参数:"),
], ids=["comb action served", "comb leg served", "comb action", "comb leg"])
def test_failure_lines_show_the_request_in_the_callers_order(start, item, head):
    api = start()
    if "ReqID" in item:
        api._Reqqueue.put(dict(item))
        assert api._Notify["ans_queue"].get(timeout=5.0) == {item["ReqID"]: None, "return": True}
    elif "LegInstrumentID" in item:
        assert api.qry_comb_leg(dict(item)) is None
    else:
        assert api.insert_comb_action(dict(item)) is None
    (line,) = [x for x in log_text(api).splitlines() if head in x]
    shown = ast.literal_eval(line.split(head, 1)[1])
    assert list(shown)[:len(item)] == list(item)
    assert list(shown)[len(item):] == [k for k in ENGINE_KEYS if k not in item]
    assert shown["reqfuncname"] in ("ReqCombActionInsert", "ReqQryCombLeg")

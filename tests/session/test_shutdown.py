"""Supervision: the first worker failure shuts the session down; the snapshot file."""

import json
import math
import os
import re
import threading

import pytest

from velmora import linkwell

from live_session import FailingChan, log_text, wait_for

RULE = "------------------------------+\n"


def test_worker_failure_shuts_the_session_down(session, capsys):
    vm = linkwell.ThreadChan()
    reqs = FailingChan()
    api = session(Reqqueue=reqs, VMexception_queue=vm, quote_queue=linkwell.ThreadChan())
    stopped = ["sendreqqry", "sendrsp", "sendOnRtnOrder", "sendOnRtnTrade", "newquote",
               "reqoperation"]
    reqs.fail.set()
    assert vm.get(timeout=3.0) == "exception"
    out = []
    assert wait_for(lambda: out.append(capsys.readouterr().out) or "交易接口释放\n" in "".join(out))
    for name in stopped:
        assert getattr(api, name).join(2.0), name
    for name in ("orderoperation", "sendreqqry_order", "savedata"):
        assert getattr(api, name).is_alive(), name
    text = log_text(api)
    entry = re.search(r"\n\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d{6})?" + re.escape(RULE) +
                      r"Exception in thread [^\n]*:\n(.*)\n\n-{30}\n", text, re.S)
    assert entry and "boom" in entry.group(2)
    snapshot = json.load(open(os.path.join(api._logfile, "PositionTest.json")))
    assert snapshot == {"Position": {}, "MiDdict": {}, "Account": {}}
    # The API is released: an order that still reaches the order dispatcher is refused.
    api._Orderqueue.put({"reqfuncname": "insert_order"})
    assert wait_for(lambda: "交易接口已释放,请求未发送:{'reqfuncname': 'insert_order'}" in log_text(api))


def test_session_without_request_channel_shuts_down_at_once(session, capsys):
    vm = linkwell.ThreadChan()
    api = session(Reqqueue=None, VMexception_queue=vm)
    assert vm.get(timeout=3.0) == "exception"
    assert wait_for(lambda: "交易接口释放\n" in capsys.readouterr().out)
    assert "NoneType" in log_text(api)


@pytest.mark.parametrize("channel", ["Reqqueue", "Orderqueue"])
def test_a_missing_request_channel_is_named(session, channel):
    vm = linkwell.ThreadChan()
    api = session(**{channel: None}, VMexception_queue=vm)
    assert vm.get(timeout=3.0) == "exception"
    assert wait_for(lambda: f"{channel} must be a channel (an object with get()), got NoneType"
                    in log_text(api))
    assert "has no attribute 'get'" not in log_text(api)


def test_only_the_first_report_acts(session, capsys):
    reqs, orders = FailingChan(), FailingChan()
    api = session(Reqqueue=reqs, Orderqueue=orders)
    reqs.fail.set()
    orders.fail.set()
    assert wait_for(lambda: api._exception_queue.qsize() == 1)
    assert wait_for(lambda: "交易接口释放\n" in capsys.readouterr().out)
    assert log_text(api).count(RULE) == 1
    assert "Exception in thread" in api._exception_queue.get(timeout=1.0)


def test_shutdown_while_logged_out_ends_the_waiting_threads(session):
    reqs = FailingChan()
    api = session(Reqqueue=reqs, quote_queue=linkwell.ThreadChan())
    api._is_login = True
    assert wait_for(lambda: log_text(api).count("连接成功") == 1)
    api.OnFrontDisconnected(4097)
    reqs.fail.set()
    for name in ("sendOnRtnOrder", "sendOnRtnTrade", "newquote", "sendrsp", "sendreqqry"):
        assert getattr(api, name).join(3.0), name


def test_snapshot_keeps_other_members_and_writes_python_json(session):
    api = session()
    path = os.path.join(api._logfile, "PositionTest.json")
    with open(path, "w") as f:
        f.write('{"Account": 1, "Other": [1, 2], "Position": null}')
    api._Position = {"rb2601": {"InstrumentID": "rb2601", "open_price_long": math.nan,
                                "ins_class": "多头", "pos_long": 3, "OpenRatioByMoney": 1e-05}}
    api._AccountDict = {"Balance": 1000000.0}
    api.log_json()
    text = open(path).read()
    # The funds and position books hold typed records: every field of them is written.
    account, position = api._AccountDict, api._Position["rb2601"]
    assert account["Balance"] == 1000000.0
    assert (position["pos_long"], position["ins_class"], position["OpenRatioByMoney"]) == (
        3, "多头", 1e-05)
    assert text == json.dumps(
        {"Account": account, "Other": [1, 2], "Position": {"rb2601": position}, "MiDdict": {}},
        indent=4)
    assert "\\u591a\\u5934" in text and "NaN" in text and not text.endswith("\n")
    # The next shut-down reads it back, NaN included.
    api.log_json()
    assert open(path).read() == text
    assert not os.path.exists(path + ".tmp")


@pytest.mark.parametrize("content", ["", "[1, 2]", '{"Position": '])
def test_unreadable_snapshot_is_logged_and_the_api_still_released(session, capsys, content):
    reqs = FailingChan()
    api = session(Reqqueue=reqs)
    path = os.path.join(api._logfile, "PositionTest.json")
    with open(path, "w") as f:
        f.write(content)
    reqs.fail.set()
    # Another test's session may print its own release line meanwhile: wait for this one's log.
    assert wait_for(lambda: "持仓快照文件写入失败" in log_text(api))
    assert wait_for(lambda: "交易接口释放\n" in capsys.readouterr().out)
    assert open(path).read() == content  # left as it was


class RefusingChan:
    def put(self, item):
        raise RuntimeError("refused")


def test_a_failure_channel_that_refuses_the_stop_item_does_not_keep_the_api(session, capsys):
    reqs = FailingChan()
    api = session(Reqqueue=reqs, VMexception_queue=RefusingChan())
    reqs.fail.set()
    assert wait_for(lambda: "交易接口释放\n" in capsys.readouterr().out)
    assert "交易接口关闭出错" not in log_text(api)


@pytest.mark.parametrize("body, chan", [("_checkrsp", "_sendOnRspqueue"),
                                        ("_checkOnRtnOrder", "_OnRtnOrderqueue"),
                                        ("_checkOnRtnTrade", "_OnRtnTradequeue")])
def test_a_consumer_body_run_by_hand_ends_on_the_stop_item(session, body, chan):
    api = session()
    # One stop item for the session's own consumer of the channel, one for the body run here.
    getattr(api, chan).put("exception")
    getattr(api, chan).put("exception")
    worker = threading.Thread(target=getattr(api, body))
    worker.start()
    worker.join(5)
    assert not worker.is_alive()

"""The answer consumer's common steps: refused and empty answers, and refusals that end the
process or stall the start-up."""

import json
import subprocess
import sys
import textwrap

import pytest

from books_helpers import answer, events, log_text, record, startup_answer, wait_for


def info(error_id, msg="错误"):
    return record("CThostFtdcRspInfoField", ErrorID=error_id, ErrorMsg=msg)


def test_a_refused_answer_is_logged_with_its_message_and_reaches_no_handler(quiet, capsys):
    rec = record("CThostFtdcTradeField", ExchangeID="SHFE", OrderSysID="1", TradeID="2",
                 TradeDate="20261212", TradeTime="09:00:00")
    answer(quiet, "OnRspQryTrade", [rec], n=555, info=info(31, "查询过于频繁"))
    assert quiet._TradeDict == {}
    line = next(x for x in log_text(quiet).splitlines() if "失败,错误信息" in x)
    head, params = line.split(",参数:")
    assert head.endswith(" -OnRspQryTrade查询成交单失败,错误信息:查询过于频繁,nRequestID:555,"
                         "bIsLast:True")
    message = json.loads(params)
    assert list(message) == ["rsp", "pRspInfo", "nRequestID", "bIsLast", "reqfunc", "kw"]
    assert message["pRspInfo"] == {"ErrorID": 31, "ErrorMsg": "查询过于频繁"}
    assert "查询过于频繁" in capsys.readouterr().out


ODD = "备注\"\\\t\x7f\u200b\U0001f600'"


def test_the_parameters_of_a_log_line_read_as_python_writes_them(quiet):
    rec = record("CThostFtdcTradeField", ExchangeID=ODD, Price=0.1 + 0.2, Volume=3, TradeID="2")
    answer(quiet, "OnRspQryTrade", [rec], n=556, info=info(31, "x"))
    answer(quiet, "OnRspQryTrade", [], n=557)
    lines = log_text(quiet).split("\n")
    refused = next(x for x in lines if "失败,错误信息" in x).split(",参数:", 1)[1]
    message = json.loads(refused)
    assert refused == json.dumps(message, ensure_ascii=False)
    assert message["rsp"]["ExchangeID"] == ODD and message["rsp"]["Price"] == 0.1 + 0.2
    empty = next(x for x in lines if "数据为空" in x).split(",参数:", 1)[1]
    assert empty == repr({"rsp": None, "pRspInfo": None, "nRequestID": 557, "bIsLast": True,
                          "reqfunc": "OnRspQryTrade",
                          "kw": {"reqfunc": "ReqQry", "reqoper": "查询成交单"}})


def test_a_refused_query_on_the_road_is_logged_with_its_request_as_json(session):
    api = session()
    assert api._Notify["ans_queue"].get(timeout=10.0) is True
    kw = {"InstrumentID": "SP m2601&m2605", "ExchangeID": "DCE", "Volume": 1,
          "Direction": "Buy", "CombDirection": "Comb", "HedgeFlag": "1", "memo": ODD,
          "price": 0.1 + 0.2, "none": None, "big": 10**30}
    api.sendreq("ReqCombActionInsert", kw)
    n = kw["nRequestID"]
    # The answer's line, not the order-return consumer's line of the same refusal.
    refused = "OnRspCombActionInsert申请组合失败,错误信息"
    assert wait_for(lambda: refused in log_text(api))
    line = next(x for x in log_text(api).split("\n") if refused in x)
    assert f",nRequestID:{n}," in line
    assert line.split(",参数:", 1)[1] == json.dumps(dict(api._ReqID[n], on_road=True),
                                                   ensure_ascii=False)


def test_an_error_without_record_is_logged_under_its_label(quiet):
    quiet.OnRspError(info(90), 7, True)
    answer(quiet, "OnRspQryCombLeg", [])
    assert "OnRspError操作失败,错误信息:错误,nRequestID:7" in log_text(quiet)


def test_an_empty_last_answer_is_logged_and_still_handled(quiet, capsys):
    answer(quiet, "OnRspQryTrade", [], n=41)
    text = log_text(quiet)
    assert " -查询成交单失败,数据为空,当前无数据或可能有未知原因错误,参数:{'rsp': None" in text
    assert " -查询成交单成功" in text  # the handler's last-answer work ran
    assert "数据为空" not in capsys.readouterr().out  # not logged in: not printed


@pytest.mark.parametrize("callback, label", [
    ("OnRspSettlementInfoConfirm", "请求确认结算单"),
    ("OnRspQryInvestorPositionDetail", "查询持仓明细"),
    ("OnRspQryTradingAccount", "查询账户资金"),
])
def test_a_refused_start_up_answer_tells_the_user(quiet, capsys, callback, label):
    # A refusal of a query of no start-up chain (a caller's own, a lost connection's) stalls none.
    answer(quiet, callback, [None], info=info(5, "x"))
    assert events(quiet) == []
    # The chain's first refusal sends the query once more; a refusal of that one stalls.
    startup_answer(quiet, callback, [None], info=info(5, "结算单未就绪"))
    assert events(quiet) == []
    startup_answer(quiet, callback, [None], info=info(5, "结算单未就绪"))
    (event,) = events(quiet)
    again = "再次发送" if callback == "OnRspSettlementInfoConfirm" else "再次查询"
    assert event["init_error"] == f"{label}失败,结算单未就绪,{again}仍失败"
    assert event["return"] is True
    assert "等待重新连接后重试" in capsys.readouterr().out
    assert quiet._is_login is False
    # Once logged in, a refused funds query is only logged.
    quiet._is_login = True
    startup_answer(quiet, callback, [None], info=info(5, "x"))
    assert events(quiet) == []


def test_an_empty_login_answer_neither_ends_the_process_nor_logs_in(quiet):
    answer(quiet, "OnRspUserLogin", [])
    (event,) = events(quiet)
    assert "请求账户登录失败" in event["init_error"]
    assert quiet._FrontID == "vmtrd" and quiet._is_login is False


SCRIPT = textwrap.dedent("""
    import sys, time
    sys.path.insert(0, {tests!r})
    from velmora import linkwell, paper
    from velmora.libs import korvane
    from velmora.libs import thosttraderapi as tdapi
    ex = paper.Exchange("20261212")
    ex.add_account("4400", "u1", "pw")
    ex.withhold_answer("ReqAuthenticate")
    front = ex.open_trader_front()
    api = korvane.TraderApi("4400", "u1", "pw", AuthCode="code", TradeFrontAddr=[front.address],
                            Reqqueue=linkwell.ThreadChan(), Orderqueue=linkwell.ThreadChan(),
                            flowfile={folder!r})
    info = tdapi.CThostFtdcRspInfoField(ErrorID=63, ErrorMsg="客户端认证失败")
    getattr(api, {callback!r})(None, info, 1, True)
    time.sleep(5)
    print("still running")
""")


def test_a_refused_authentication_or_login_ends_the_process_with_code_1(tmp_path):
    import os
    tests = os.path.dirname(__file__)
    for callback in ("OnRspAuthenticate", "OnRspUserLogin"):
        folder = str(tmp_path / callback)
        run = subprocess.run([sys.executable, "-c", SCRIPT.format(
            tests=tests, folder=folder, callback=callback)], capture_output=True, text=True,
            timeout=60)
        assert run.returncode == 1, run.stderr
        assert "still running" not in run.stdout
        assert f"{callback}" in run.stdout and "客户端认证失败" in run.stdout
        import glob
        logs = glob.glob(os.path.join(folder, "logs", "4400", "u1", "*.txt"))
        assert "客户端认证失败" in "".join(open(p, encoding="utf-8").read() for p in logs)

"""The router: every routed callback becomes one message on its channel."""

import pytest

from velmora.libs import thosttraderapi as tdapi

from live_session import as_dict

ORDER, TRADE, RSP = "_OnRtnOrderqueue", "_OnRtnTradequeue", "_sendOnRspqueue"
KEYS = ["rsp", "pRspInfo", "nRequestID", "bIsLast", "reqfunc", "kw"]

# name, shape, record type, kw reqfunc, kw reqoper, channel
ROUTED = [
    ("OnRtnOrder", "return", "CThostFtdcOrderField", "OrderInsert", "委托单回报", ORDER),
    ("OnRspOrderInsert", "response", "CThostFtdcInputOrderField", "OrderInsert", "报单", ORDER),
    ("OnErrRtnOrderInsert", "error", "CThostFtdcInputOrderField", "OrderInsert", "报单", ORDER),
    ("OnRspOrderAction", "response", "CThostFtdcInputOrderActionField", "OrderAction", "撤单",
     ORDER),
    ("OnErrRtnOrderAction", "error", "CThostFtdcOrderActionField", "OrderAction", "撤单", ORDER),
    ("OnRtnCombAction", "return", "CThostFtdcCombActionField", "ReqQry", "申请组合", ORDER),
    ("OnErrRtnCombActionInsert", "error", "CThostFtdcInputCombActionField", "CombActionInsert",
     "申请组合", ORDER),
    ("OnRtnTrade", "return", "CThostFtdcTradeField", "OrderInsert", "成交单回报", TRADE),
    ("OnRspAuthenticate", "response", "CThostFtdcRspAuthenticateField", "ReqQry", "请求身份认证",
     RSP),
    ("OnRspUserLogin", "response", "CThostFtdcRspUserLoginField", "ReqQry", "请求账户登录", RSP),
    ("OnRspQrySettlementInfo", "response", "CThostFtdcSettlementInfoField", "ReqQry",
     "请求查询结算单", RSP),
    ("OnRspSettlementInfoConfirm", "response", "CThostFtdcSettlementInfoConfirmField", "ReqQry",
     "请求确认结算单", RSP),
    ("OnRspQryInvestorPosition", "response", "CThostFtdcInvestorPositionField", "ReqQry",
     "查询持仓汇总", RSP),
    ("OnRspQryInvestorPositionDetail", "response", "CThostFtdcInvestorPositionDetailField",
     "ReqQry", "查询持仓明细", RSP),
    ("OnRspQryInvestorPositionCombineDetail", "response",
     "CThostFtdcInvestorPositionCombineDetailField", "ReqQry", "查询组合合约持仓明细", RSP),
    ("OnRspQryInstrument", "response", "CThostFtdcInstrumentField", "ReqQry", "查询合约属性", RSP),
    ("OnRspQryTradingAccount", "response", "CThostFtdcTradingAccountField", "ReqQry",
     "查询账户资金", RSP),
    ("OnRspQryOrder", "response", "CThostFtdcOrderField", "ReqQry", "查询委托单", RSP),
    ("OnRspQryTrade", "response", "CThostFtdcTradeField", "ReqQry", "查询成交单", RSP),
    ("OnRspCombActionInsert", "response", "CThostFtdcInputCombActionField", "ReqQry", "申请组合",
     RSP),
    ("OnRspQryCombLeg", "response", "CThostFtdcCombLegField", "ReqQry", "查询组合合约", RSP),
    ("OnRspQryInstrumentMarginRate", "response", "CThostFtdcInstrumentMarginRateField", "ReqQry",
     "查询合约保证金率", RSP),
    ("OnRspQryInstrumentCommissionRate", "response", "CThostFtdcInstrumentCommissionRateField",
     "ReqQry", "查询合约手续费", RSP),
    ("OnRspQryDepthMarketData", "response", "CThostFtdcDepthMarketDataField", "ReqQry",
     "查询行情快照", RSP),
    ("OnRspQryBrokerTradingParams", "response", "CThostFtdcBrokerTradingParamsField", "ReqQry",
     "查询经纪公司交易参数", RSP),
    ("OnRspQryOptionInstrTradeCost", "response", "CThostFtdcOptionInstrTradeCostField", "ReqQry",
     "查询期权保证金", RSP),
    ("OnRspQryOptionInstrCommRate", "response", "CThostFtdcOptionInstrCommRateField", "ReqQry",
     "查询期权手续费", RSP),
    ("OnRspQryClassifiedInstrument", "response", "CThostFtdcInstrumentField", "ReqQry",
     "查询分类合约", RSP),
    ("OnRspError", "error_response", None, "ReqQry", "操作", RSP),
]


def fields(rec):
    return [n for n in vars(type(rec)) if not n.startswith("_")]


def filled(type_name):
    """A record with every field set to a value of its own."""
    rec = getattr(tdapi, type_name)()
    for i, name in enumerate(fields(rec)):
        value = getattr(rec, name)
        if isinstance(value, bool):
            setattr(rec, name, True)
        elif isinstance(value, int):
            setattr(rec, name, i + 1)
        elif isinstance(value, float):
            setattr(rec, name, i + 0.5)
        else:
            try:
                setattr(rec, name, f"v{name}")
            except (TypeError, ValueError):  # a one-character code
                setattr(rec, name, "1")
    return rec


def record_map(rec):
    return as_dict(rec)


@pytest.fixture
def api(session, exchange):
    """A session whose three consumers have stopped, so the messages stay on their channels."""
    # The session authenticates as it connects; that answer is none of the test's messages.
    exchange.withhold_answer("ReqAuthenticate")
    api = session()
    for chan, thread in ((RSP, "sendrsp"), (ORDER, "sendOnRtnOrder"), (TRADE, "sendOnRtnTrade")):
        getattr(api, chan).put("exception")
        assert getattr(api, thread).join(2.0)
    return api


def call(api, name, shape, rec, info):
    args = {"return": (rec,), "error": (rec, info), "response": (rec, info, 7, True),
            "error_response": (info, 7, True)}[shape]
    getattr(api, name)(*args)


def take(api, channel):
    msg = getattr(api, channel).get(timeout=1.0)
    for other in (ORDER, TRADE, RSP):
        assert getattr(api, other).empty(), f"a second message on {other}"
    return msg


@pytest.mark.parametrize("name, shape, type_name, reqfunc, reqoper, channel", ROUTED)
def test_routed_callback(api, name, shape, type_name, reqfunc, reqoper, channel):
    rec = filled(type_name) if type_name else None
    info = tdapi.CThostFtdcRspInfoField(ErrorID=3, ErrorMsg="错误")
    call(api, name, shape, rec, info)
    msg = take(api, channel)
    assert list(msg) == KEYS
    assert msg["reqfunc"] == name
    assert msg["kw"] == {"reqfunc": reqfunc, "reqoper": reqoper}
    assert list(msg["kw"]) == ["reqfunc", "reqoper"]
    if rec is None:
        assert msg["rsp"] is None
    else:
        assert msg["rsp"] == record_map(rec)
        assert list(msg["rsp"]) == sorted(msg["rsp"])
    if shape == "return":
        assert msg["pRspInfo"] is None
    else:
        assert msg["pRspInfo"] == {"ErrorID": 3, "ErrorMsg": "错误"}
    if shape in ("response", "error_response"):
        assert (msg["nRequestID"], msg["bIsLast"]) == (7, True)
    else:
        assert (msg["nRequestID"], msg["bIsLast"]) == (None, None)


def test_empty_answer_is_posted_with_its_number_and_last_flag(api):
    api.OnRspQryInvestorPosition(None, None, 4, True)
    msg = take(api, RSP)
    assert (msg["rsp"], msg["pRspInfo"], msg["nRequestID"], msg["bIsLast"]) == (None, None, 4, True)


def test_messages_are_independent_copies_in_callback_order(api):
    rec = filled("CThostFtdcTradeField")
    for _ in range(3):
        api.OnRtnTrade(rec)
    rec.InstrumentID = "changed"
    first, second, third = (api._OnRtnTradequeue.get(timeout=1.0) for _ in range(3))
    first["rsp"]["InstrumentID"] = "mine"
    first["kw"]["reqoper"] = "mine"
    assert second["rsp"]["InstrumentID"] == third["rsp"]["InstrumentID"] == "vInstrumentID"
    assert second["kw"]["reqoper"] == "成交单回报"
    # Each take converts afresh: a message is a new dict for its reader.
    assert second["rsp"] is not third["rsp"] and second["kw"] is not third["kw"]


@pytest.mark.parametrize("reqfunc, channel", [
    ("OnRtnInstrumentStatus", ORDER),
    ("OnRtnTrade", TRADE),
    ("OnRtntrade", RSP),
    ("NoSuchCallback", RSP),
    (None, RSP),
])
def test_router_choice_and_default_context(api, reqfunc, channel):
    api.to_dict(None, None, None, None, reqfunc)
    msg = take(api, channel)
    assert msg["kw"] == {"reqfunc": ""}
    assert msg["reqfunc"] == (reqfunc or "")


def test_print_only_and_inert_callbacks(api, capsys):
    capsys.readouterr()
    info = tdapi.CThostFtdcRspInfoField(ErrorID=1, ErrorMsg="报价错误")
    api.OnRtnTradingNotice(tdapi.CThostFtdcTradingNoticeInfoField(SendTime="09:00:00",
                                                                  FieldContent="通知"))
    api.OnErrRtnQuoteAction(tdapi.CThostFtdcQuoteActionField(), info)
    api.OnRspQryMaxOrderVolume(tdapi.CThostFtdcQryMaxOrderVolumeField(InstrumentID="rb2601",
                                                                      MaxVolume=12), info, 1, False)
    margin = tdapi.CThostFtdcInvestorProductGroupMarginField(BrokerID="4400", FrozenMargin=1.5)
    api.OnRspQryInvestorProductGroupMargin(margin, None, 2, True)
    api.OnRspQryInvestorProductGroupMargin(None, None, 3, True)
    api.OnRtnInstrumentStatus(tdapi.CThostFtdcInstrumentStatusField())
    api.OnRtnBulletin(tdapi.CThostFtdcBulletinField())
    api.OnRtnExecOrder(tdapi.CThostFtdcExecOrderField())
    api.OnHeartBeatWarning(30)
    api.OnRspQryExchangeMarginRate(tdapi.CThostFtdcExchangeMarginRateField(), info, 4, True)
    lines = capsys.readouterr().out.splitlines()
    shown = {n: getattr(margin, n) for n in sorted(fields(margin))}
    assert lines == ["发送时间: 09:00:00 消息正文: 通知", "报价错误", "合约代码 rb2601 最大允许报单数量 12",
                     repr(shown), "{}"]
    for chan in (ORDER, TRADE, RSP):
        assert getattr(api, chan).empty()

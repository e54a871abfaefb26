"""Request registration: every CTP request's record as the table fills it, numbering, skipped and
refused requests. The senders are stopped, so each request stays on its channel."""

import pytest

from request_helpers import AUTH, BROKER, PASSWORD, USER

INVESTOR = {"BrokerID": BROKER, "InvestorID": USER}
INSERT = {"InstrumentID": "rb2601", "ExchangeID": "SHFE", "Direction": "Buy", "Offset": "Open",
          "Volume": 2, "LimitPrice": 3500.0, "HedgeFlag": "1", "advanced": None,
          "OrderMemo": "m1"}
CANCEL = {"order_id": "1_2_3", "ExchangeID": "SHFE", "InstrumentID": "rb2601",
          "OrderSysID": "  77", "OrderMemo": None}

# name, request, class, label, fields the record must hold
TABLE = [
    ("ReqAuthenticate", {}, "ReqQry", "请求身份认证",
     {"BrokerID": BROKER, "UserID": USER, "AppID": "VLMR_vmtrd_1.1", "AuthCode": AUTH}),
    ("ReqUserLogin", {}, "ReqQry", "请求账户登录",
     {"BrokerID": BROKER, "UserID": USER, "Password": PASSWORD, "UserProductInfo": ""}),
    ("ReqQrySettlementInfo", {}, "ReqQry", "请求查询结算单", INVESTOR),
    ("ReqSettlementInfoConfirm", {}, "ReqQry", "请求确认结算单", INVESTOR),
    ("ReqQryInstrument", {"InstrumentID": "rb2601"}, "ReqQry", "查询合约属性",
     {"InstrumentID": "", "ExchangeID": "", "ProductID": ""}),
    ("ReqQryClassifiedInstrument", {}, "ReqQry", "查询分类合约属性",
     {"ExchangeID": "", "TradingType": "0", "ClassType": "0"}),
    ("ReqQryClassifiedInstrument", {"ExchangeID": "DCE", "TradingType": "1", "ClassType": "2"},
     "ReqQry", "查询分类合约属性", {"ExchangeID": "DCE", "TradingType": "1", "ClassType": "2"}),
    ("ReqQryTradingAccount", {"InstrumentID": "rb2601"}, "ReqQry", "查询账户资金", INVESTOR),
    ("ReqQryInvestorPositionDetail", {"InstrumentID": ""}, "ReqQry", "查询账户持仓明细",
     dict(INVESTOR, InstrumentID="")),
    ("ReqQryInvestorPositionDetail", {"InstrumentID": "rb2601"}, "ReqQry", "查询账户持仓明细",
     dict(INVESTOR, InstrumentID="rb2601")),
    ("ReqQryInvestorPosition", {"InstrumentID": None}, "ReqQry", "查询账户持仓汇总",
     dict(INVESTOR, InstrumentID="")),
    ("ReqQryInvestorPositionCombineDetail", {}, "ReqQry", "查询账户组合持仓明细",
     dict(INVESTOR, CombInstrumentID="")),
    ("ReqQryDepthMarketData", {"InstrumentID": "rb2601"}, "ReqQry", "查询合约行情快照",
     {"InstrumentID": "rb2601", "ProductClass": "1"}),
    ("ReqQryOrder", {"ExchangeID": "SHFE", "OrderSysID": "12"}, "ReqQry", "查询委托单",
     dict(INVESTOR, ExchangeID="SHFE", OrderSysID="12", InstrumentID="")),
    ("ReqQryTrade", {"InstrumentID": "rb2601", "ExchangeID": "SHFE", "TradeID": "9"}, "ReqQry",
     "查询成交单", dict(INVESTOR, InstrumentID="rb2601", ExchangeID="SHFE", TradeID="9")),
    ("ReqOrderInsert", INSERT, "OrderInsert", "报单",
     dict(INVESTOR, UserID=USER, ExchangeID="SHFE", InstrumentID="rb2601", Direction="0",
          CombHedgeFlag="1", CombOffsetFlag="0", VolumeTotalOriginal=2, MinVolume=0,
          LimitPrice=3500.0, OrderPriceType="2", TimeCondition="3", VolumeCondition="1",
          ContingentCondition="1", ForceCloseReason="0", OrderRef="1", OrderMemo="m1")),
    ("ReqOrderAction", CANCEL, "OrderAction", "撤单",
     dict(INVESTOR, UserID=USER, ExchangeID="SHFE", InstrumentID="rb2601", OrderRef="3",
          FrontID=1, SessionID=2, OrderSysID="  77", OrderActionRef=1, ActionFlag="0",
          OrderMemo="vmtrd")),
    ("ReqQryInstrumentMarginRate", {"InstrumentID": "rb2601", "HedgeFlag": "3"}, "ReqQry",
     "查询合约保证金率", dict(INVESTOR, InstrumentID="rb2601", HedgeFlag="1")),
    ("ReqQryInstrumentMarginRate", {}, "ReqQry", "查询合约保证金率",
     dict(INVESTOR, InstrumentID="", HedgeFlag="1")),
    ("ReqQryInstrumentCommissionRate", {"InstrumentID": "rb2601"}, "ReqQry", "查询合约手续费",
     dict(INVESTOR, InstrumentID="rb2601")),
    ("ReqQryBrokerTradingParams", {}, "ReqQry", "查询经纪公司交易参数",
     dict(INVESTOR, CurrencyID="CNY")),
    ("ReqQryOptionInstrTradeCost",
     {"InstrumentID": "rb2601C3500", "HedgeFlag": "1", "InputPrice": 12.5,
      "UnderlyingPrice": 3500}, "ReqQry", "查询期权保证金",
     dict(INVESTOR, InstrumentID="rb2601C3500", HedgeFlag="1", InputPrice=12.5,
          UnderlyingPrice=3500.0)),
    ("ReqQryOptionInstrCommRate", {"InstrumentID": "rb2601C3500"}, "ReqQry", "查询期权手续费",
     dict(INVESTOR, InstrumentID="rb2601C3500")),
    ("ReqCombActionInsert",
     {"InstrumentID": "SP m2601&m2605", "ExchangeID": "DCE", "Volume": 1, "Direction": "Sell",
      "CombDirection": "UnComb", "HedgeFlag": "1"}, "ReqQry", "申请组合录入请求",
     dict(INVESTOR, InstrumentID="SP m2601&m2605", ExchangeID="DCE", Volume=1, Direction="1",
          CombDirection="1", HedgeFlag="1", CombActionRef="")),
    ("ReqQryCombLeg", {"LegInstrumentID": "m2601"}, "ReqQry", "组合腿信息查询",
     {"LegInstrumentID": "m2601"}),
]


@pytest.fixture
def api(held):
    held._ProductPropertyDict = {"rb2601": {"InstrumentID": "rb2601", "ProductClass": "1"}}
    return held


def queued(api, cls):
    chan = api._sendReqQryqueue if cls == "ReqQry" else api._sendReqQryqueue_order
    return chan.get(timeout=1.0)


def test_the_table_has_every_request():
    assert len({row[0] for row in TABLE}) == 22


@pytest.mark.parametrize("name, kw, cls, label, fields", TABLE,
                         ids=[f"{r[0]}-{i}" for i, r in enumerate(TABLE)])
def test_record_of_each_request(api, name, kw, cls, label, fields):
    kw = dict(kw)
    n = api._nRequestID + 1
    api.sendreq(name, kw)
    reqfuncname, record, reqoper, registered = queued(api, cls)
    assert (reqfuncname, reqoper) == (name, label)
    assert {k: record[k] for k in fields} == fields
    # The caller's dict is completed in place and registered under its number.
    assert kw["reqfuncname"] == name and kw["reqfunc"] == cls and kw["nRequestID"] == n
    assert kw["product"] == ("" if cls == "ReqQry" else kw["InstrumentID"])
    assert (kw["FrontID"], kw["SessionID"]) == ("vmtrd", "vmtrd")
    assert api._ReqID[n] == registered
    assert api._sendReqQryqueue.empty() and api._sendReqQryqueue_order.empty()


def test_insert_keys_added_to_the_callers_dict(api):
    kw = dict(INSERT, reqfuncname="insert_order", _signal_quote={"x": 1}, ReqID=5)
    api.sendreq("ReqOrderInsert", kw)
    assert "_signal_quote" not in kw
    assert kw["reqfuncname"] == "ReqOrderInsert" and kw["ReqID"] == 5
    assert kw["exchange"] == "SHFE" and kw["product"] == "rb2601"
    assert kw["OrderRef"] == "1" and kw["order_id"] == "vmtrd_vmtrd_1"
    assert api._ReqID[kw["nRequestID"]]["order_id"] == "vmtrd_vmtrd_1"


@pytest.mark.parametrize("price, advanced, fields", [
    (None, None, (0.0, "1", "1", "3")),          # market order: any price, IOC, complete volume
    (3500.0, None, (3500.0, "2", "3", "1")),     # limit, good for the day
    (3500.0, "FAK", (3500.0, "2", "1", "1")),
    (3500, "FOK", (3500.0, "2", "1", "3")),
])
def test_insert_price_block(api, price, advanced, fields):
    api.sendreq("ReqOrderInsert", dict(INSERT, LimitPrice=price, advanced=advanced))
    record = queued(api, "OrderInsert")[1]
    assert (record["LimitPrice"], record["OrderPriceType"], record["TimeCondition"],
            record["VolumeCondition"]) == fields


@pytest.mark.parametrize("price, advanced", [(None, "FAK"), (None, "FOK"), (3500.0, "GTC"),
                                             (3500.0, "fak")])
def test_insert_without_a_valid_price_condition_is_refused_before_anything_is_taken(
        api, price, advanced):
    n, ref = api._nRequestID, api._OrderRef
    with pytest.raises(ValueError, match="报单价格条件无效"):
        api.sendreq("ReqOrderInsert", dict(INSERT, LimitPrice=price, advanced=advanced))
    assert (api._nRequestID, api._OrderRef) == (n, ref)
    assert api._sendReqQryqueue_order.empty()


@pytest.mark.parametrize("min_volume, copied", [(0, 0), (-1, 0), (2.0, 0), (3, 3)])
def test_min_volume_copied_only_as_a_positive_integer(api, min_volume, copied):
    api.sendreq("ReqOrderInsert", dict(INSERT, MinVolume=min_volume))
    assert queued(api, "OrderInsert")[1]["MinVolume"] == copied


@pytest.mark.parametrize("memo", ["", None])
def test_empty_memo_becomes_the_clients_mark(api, memo):
    api.sendreq("ReqOrderInsert", dict(INSERT, OrderMemo=memo))
    assert queued(api, "OrderInsert")[1]["OrderMemo"] == "vmtrd"


def test_failed_insert_keeps_its_reference_but_takes_no_number(api):
    n, ref = api._nRequestID, api._OrderRef
    bad = {k: v for k, v in INSERT.items() if k != "OrderMemo"}
    with pytest.raises(KeyError, match="OrderMemo"):
        api.sendreq("ReqOrderInsert", bad)
    assert bad["reqfuncname"] == "ReqOrderInsert" and bad["reqfunc"] == "OrderInsert"
    assert "nRequestID" not in bad
    kw = dict(INSERT)
    api.sendreq("ReqOrderInsert", kw)
    assert kw["OrderRef"] == str(ref + 2) and kw["nRequestID"] == n + 1


@pytest.mark.parametrize("name, kw, error", [
    ("ReqOrderAction", dict(CANCEL, order_id="1_2_3_4"), ValueError),
    ("ReqOrderAction", dict(CANCEL, order_id="a_2_3"), ValueError),
    ("ReqOrderInsert", dict(INSERT, Direction="buy"), KeyError),
    ("ReqOrderInsert", dict(INSERT, Offset="Closetoday"), KeyError),
    ("ReqOrderInsert", dict(INSERT, Volume="2"), ValueError),
    ("ReqOrderInsert", {k: v for k, v in INSERT.items() if k != "advanced"}, KeyError),
    ("ReqCombActionInsert", {"InstrumentID": "SP a&b", "ExchangeID": "DCE", "Volume": 1,
                             "Direction": "Buy", "CombDirection": "Split", "HedgeFlag": "1"},
     KeyError),
    ("ReqQryOptionInstrTradeCost", {"HedgeFlag": "1", "InputPrice": 1, "UnderlyingPrice": 1},
     KeyError),
    ("ReqQryDepthMarketData", {"InstrumentID": "zz9999"}, KeyError),
    ("ReqQryCombLeg", {}, KeyError),
])
def test_bad_requests_fail_before_a_number_is_taken(api, name, kw, error):
    n, action_ref = api._nRequestID, api._OrderActionRef
    with pytest.raises(error):
        api.sendreq(name, kw)
    assert api._nRequestID == n and len(api._ReqID) == n
    assert api._OrderActionRef == action_ref
    assert api._sendReqQryqueue.empty() and api._sendReqQryqueue_order.empty()


@pytest.mark.parametrize("name, rate_key", [
    ("ReqQryInstrumentMarginRate", "LongMarginRatioByMoney"),
    ("ReqQryInstrumentCommissionRate", "OpenRatioByMoney"),
    ("ReqQryOptionInstrCommRate", "StrikeRatioByVolume"),
    ("ReqQryOptionInstrTradeCost", "FixedMargin"),
])
def test_cached_rate_and_unknown_name_only_mark_the_request(api, name, rate_key):
    api._ProductPropertyDict = {"rb2601": {"InstrumentID": "rb2601", rate_key: 0.1}}
    n = api._nRequestID
    for req, kw in ((name, {"InstrumentID": "rb2601", "HedgeFlag": "1", "InputPrice": 1,
                            "UnderlyingPrice": 1}),
                    ("ReqQryNothing", {"InstrumentID": "rb2601"})):
        api.sendreq(req, kw)
        assert kw["reqfuncname"] == req and "reqfunc" not in kw and "nRequestID" not in kw
    assert api._nRequestID == n and api._sendReqQryqueue.empty()


def test_local_req_and_exercise_record(api):
    assert api._local_req(1) is True  # the authentication, last on the road
    api.sendreq("ReqQryTradingAccount", {})
    n = api._nRequestID
    assert api._local_req(n) is None  # registered, not on the road
    assert api._local_req(n + 1) is None
    assert api._local_req(1, req="order") is None
    assert api.ReqExecOrderInsert() is None
    assert api._nRequestID == n and len(api._ReqID) == n

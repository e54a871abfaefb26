"""Connection, authentication, login, settlement confirmation and front facts."""

import socket

import pytest

import velmora.libs.thosttraderapi as td

from paper_helpers import DAY, login
from paper_helpers import APP, AUTH, BROKER, PASSWORD, USER, next_event, no_event


def test_front_listens_on_loopback(exchange):
    front = exchange.trader_front
    assert front.address == f"tcp://127.0.0.1:{front.port}"
    with socket.create_connection(("127.0.0.1", front.port), timeout=1):
        pass


def test_login_answer_and_trading_day(trader, exchange):
    api, spi = trader
    assert api.GetTradingDay() == DAY
    info = td.CThostFtdcFrontInfoField()
    assert api.GetFrontInfo(info) == 0
    assert (info.FrontAddr, info.FTDPkgFreq, info.QryFreq) == (
        exchange.trader_front.address, 6, 6)


def test_login_record(make_trader):
    api, spi = make_trader()
    rec = login(api, spi)
    assert (rec["TradingDay"], rec["FrontID"], rec["BrokerID"], rec["UserID"]) == (
        DAY, 1, BROKER, USER)
    assert rec["SessionID"] > 0 and rec["MaxOrderRef"] == "0"


def test_sessions_are_numbered_apart(make_trader):
    first = login(*make_trader())
    second = login(*make_trader())
    assert second["SessionID"] != first["SessionID"]


def authenticate(api, spi, app=APP, auth=AUTH):
    api.Init()
    next_event(spi, "OnFrontConnected")
    api.ReqAuthenticate(td.CThostFtdcReqAuthenticateField(
        BrokerID=BROKER, UserID=USER, AppID=app, AuthCode=auth), 1)
    return next_event(spi, "OnRspAuthenticate")[1]


def test_wrong_auth_code_is_refused(make_trader):
    rec, info, rid, last = authenticate(*make_trader(), auth="bad")
    assert (info["ErrorID"], rid, last) == (63, 1, True)
    assert rec["UserID"] == USER


def test_refused_authentication_once(exchange, make_trader):
    exchange.refuse_authentication(ErrorID=7, ErrorMsg="no")
    _, info, _, _ = authenticate(*make_trader())
    assert (info["ErrorID"], info["ErrorMsg"]) == (7, "no")
    _, info, _, _ = authenticate(*make_trader())
    assert info["ErrorID"] == 0


@pytest.mark.parametrize("password, refuse, error", [
    ("wrong", False, 3),
    (PASSWORD, True, 3),
])
def test_refused_login(exchange, make_trader, password, refuse, error):
    if refuse:
        exchange.refuse_login()
    api, spi = make_trader()
    authenticate(api, spi)
    api.ReqUserLogin(td.CThostFtdcReqUserLoginField(
        BrokerID=BROKER, UserID=USER, Password=password), 2)
    _, (rec, info, rid, last) = next_event(spi, "OnRspUserLogin")
    assert (info["ErrorID"], rid, last) == (error, 2, True)
    # Not logged in: a query is answered with the error.
    api.ReqQryTradingAccount(td.CThostFtdcQryTradingAccountField(), 3)
    _, (rec, info, rid, last) = next_event(spi, "OnRspQryTradingAccount")
    assert (rec, info["ErrorID"], rid, last) == (None, 6, 3, True)


def test_login_needs_authentication(make_trader):
    api, spi = make_trader()
    api.Init()
    next_event(spi, "OnFrontConnected")
    api.ReqUserLogin(td.CThostFtdcReqUserLoginField(
        BrokerID=BROKER, UserID=USER, Password=PASSWORD), 1)
    assert next_event(spi, "OnRspUserLogin")[1][1]["ErrorID"] == 63


def test_settlement_confirmation(trader):
    api, spi = trader
    assert api.ReqSettlementInfoConfirm(td.CThostFtdcSettlementInfoConfirmField(
        BrokerID=BROKER, InvestorID=USER), 3) == 0
    _, (rec, info, rid, last) = next_event(spi, "OnRspSettlementInfoConfirm")
    assert (rec["ConfirmDate"], rec["InvestorID"], info["ErrorID"], rid, last) == (
        DAY, USER, 0, 3, True)


def test_request_without_connection_returns_minus_one():
    api = td.CThostFtdcTraderApi.CreateFtdcTraderApi("")
    assert api.ReqQryOrder(td.CThostFtdcQryOrderField(), 1) == -1
    assert api.GetFrontInfo(td.CThostFtdcFrontInfoField()) == -1
    api.Release()


@pytest.mark.parametrize("code", [-1, -2, -3])
def test_forced_return_code_sends_nothing(exchange, trader, code):
    api, spi = trader
    exchange.set_return_code("ReqQryTradingAccount", code)
    assert api.ReqQryTradingAccount(td.CThostFtdcQryTradingAccountField(), 5) == code
    assert no_event(spi)
    assert api.ReqQryTradingAccount(td.CThostFtdcQryTradingAccountField(), 6) == 0
    assert next_event(spi, "OnRspQryTradingAccount")[1][2] == 6


def test_released_api_refuses_requests(trader):
    api, spi = trader
    api.Release()
    assert api.ReqQryOrder(td.CThostFtdcQryOrderField(), 9) == -1
    assert api.Join() == 0


def test_no_front_reachable_reports_disconnections(make_trader):
    api, spi = make_trader(front=type("F", (), {"address": "tcp://127.0.0.1:1"})())
    api.Init()
    assert next_event(spi, "OnFrontDisconnected")[1] == (0x1001,)
    assert next_event(spi, "OnFrontDisconnected")[1] == (0x1001,)

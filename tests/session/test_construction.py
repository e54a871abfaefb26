"""Building a live session: fronts, folders, the CTP API and the worker threads."""

import os
import re
import subprocess
import sys
import time

import pytest

from velmora import linkwell, paper
from velmora.libs import korvane

from live_session import BROKER, PASSWORD, USER, closed_address, log_text, wait_for


def test_closed_front_is_dropped_and_the_fastest_is_used(session, exchange, front, capsys):
    other = exchange.open_trader_front()
    closed = closed_address()
    api = session(TradeFrontAddr=[closed, front.address, other.address])
    assert sorted(api._TradeFrontAddr) == sorted([front.address, other.address])
    assert isinstance(api.lat, float) and api.lat > 0
    # The API tries the registered fronts in order, so it is on the first one.
    first = next(f for f in (front, other) if f.address == api._TradeFrontAddr[0])
    second = other if first is front else front
    assert wait_for(lambda: "连接成功" in log_text(api))
    second.drop_connections(4097, reconnect=False)
    first.drop_connections(4098)
    assert wait_for(lambda: "错误原因:4098-网络写失败" in log_text(api))
    assert "错误原因:4097" not in log_text(api)  # the reason as logged: a time stamp may hold the digits
    out = capsys.readouterr().out
    assert f"日志记录路径:{api._logfile}\n\n" in out
    assert re.search(r"交易API版本:.+\n\n", out)


def test_constructor_returns_before_login_with_every_thread_running(session):
    quotes = linkwell.ThreadChan()
    started = time.monotonic()
    api = session(quote_queue=quotes)
    assert time.monotonic() - started < 2.0
    assert api._is_login is False and api.Disconnected is False
    names = ["sendreqqry", "sendrsp", "sendOnRtnOrder", "sendOnRtnTrade", "newquote",
             "reqoperation", "orderoperation", "savedata"]
    assert [t.name for t in api.threads] == [getattr(api, n).name for n in names]
    for n in names + ["sendreqqry_order", "exception"]:
        assert getattr(api, n).is_alive(), n
    assert api.sendreqqry.name.startswith("TD_whilereq")
    assert api.sendreqqry_order.name.startswith("TD_whilereq_order")
    # Each worker's native id is its own kernel thread, named as the worker is.
    for n in names + ["sendreqqry_order", "exception"]:
        t = getattr(api, n)
        with open(f"/proc/self/task/{t.native_id}/comm") as f:
            assert f.read().strip() == t.name[:15], n


def test_without_quote_channel_seven_threads_are_listed_and_no_quote_thread(session):
    api = session()
    assert len(api.threads) == 7
    with pytest.raises(AttributeError):
        api.newquote


def test_state_of_a_new_session(session, exchange):
    # The session stays at its authentication: the start-up chain fills nothing while it is read.
    exchange.withhold_answer("ReqAuthenticate")
    api = session(AppID="")
    assert api._AppID == "VLMR_vmtrd_1.1"
    assert api._FrontID == "vmtrd" and api._SessionID == "vmtrd"
    assert api._TimeFrequency.maxsize == 1
    for name in ("_Position", "_OrderDict", "_TradeDict", "_PositionDetailDict", "_AccountDict",
                 "_MiDdict", "_Quote", "_ProductPropertyDict"):
        assert getattr(api, name) == {}, name
    for name in ("_RoadOne", "_sendReqQryqueue_order", "_BackSuccFail", "_ReturnData",
                 "_ReturnData_order", "_save_data_queue", "_exception_queue"):
        assert getattr(api, name).empty(), name
    assert api.TradingParams["CurrencyID"] == "CNY"
    # A read hands out a copy: changing it leaves the book alone.
    api._Position["x"] = {}
    assert api._Position == {}


@pytest.mark.parametrize("name", [
    "_Order\udcffRef",   # a lone surrogate: UTF-8 cannot carry it
    "_OrderRef\x00z",    # a NUL: the name is not the one whose name comes before it
    "_OrderDict\x00",
], ids=["utf8 cannot carry", "nul inside", "nul at the end"])
@pytest.mark.parametrize("value", [{}, 5])
def test_an_attribute_name_no_book_has_is_no_session_attribute(session, exchange, name, value):
    exchange.withhold_answer("ReqAuthenticate")
    api = session()
    api._OrderRef = 41  # never logged in, nothing of the session sets it again
    with pytest.raises(AttributeError, match="has no attribute"):
        getattr(api, name)
    # Set on the object as any attribute is; the session's own stay as they were.
    setattr(api, name, value)
    assert getattr(api, name) == value and name in vars(api)
    assert api._OrderRef == 41 and api._is_login is False


@pytest.mark.parametrize("s, log_tail, flow_tail", [
    ("", f"logs/{BROKER}/{USER}/", f"flows/{BROKER}/{USER}/FlowTrader/"),
    ("a", f"logs/{BROKER}/{USER}/a", f"flows/{BROKER}/{USER}/FlowTrader/a"),
])
def test_folders(session, tmp_path, s, log_tail, flow_tail):
    api = session(s=s)
    assert api._logfile == f"{tmp_path}/{log_tail}"
    assert api.flowTrader == f"{tmp_path}/{flow_tail}"
    assert os.path.isdir(api._logfile) and os.path.isdir(api.flowTrader)


def test_a_new_session_removes_what_a_killed_writer_left_in_its_log_folder(session, tmp_path):
    folder = tmp_path / "logs" / BROKER / USER / "day"
    folder.mkdir(parents=True)
    ended = subprocess.Popen([sys.executable, "-c", "pass"])
    ended.wait()
    stale = [f"ProductProperty.csv.tmp.{ended.pid}.1", f"PositionTest.json.tmp.{ended.pid}.2"]
    kept = ["ProductProperty.csv", f"order.csv.tmp.{os.getpid()}.9"]  # the latter: in use here
    for name in stale + kept:
        (folder / name).write_text("InstrumentID\n")
    session(s="day")
    assert sorted(n for n in os.listdir(folder) if n in stale + kept) == sorted(kept)


def test_preset_key_names_the_log_folder_and_its_broker_the_flow_folder(session, tmp_path):
    key, preset = next(iter(korvane.BrokerID_Account.items()))
    api = session(BrokerID=key, AuthCode="")
    assert api._BrokerID == preset["BrokerID"]
    assert api._AuthCode == preset["AuthCode"]
    assert api._logfile == f"{tmp_path}/logs/{key}/{USER}/"
    assert api.flowTrader == f"{tmp_path}/flows/{preset['BrokerID']}/{USER}/FlowTrader/"


def test_no_reachable_front(tmp_path, capsys):
    with pytest.raises(RuntimeError) as err:
        korvane.TraderApi(BROKER, USER, "pw", AuthCode="c", TradeFrontAddr=closed_address(),
                          flowfile=str(tmp_path))
    assert str(err.value) == "所有前置地址均无法连接，请检查网络或地址有效性。"
    out = capsys.readouterr().out
    assert re.search(
        r"(?m)^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d -交易地址连接失败: 所有前置地址均无法连接，"
        r"请检查网络或地址有效性。\n\Z", out)
    assert not os.path.exists(tmp_path / "logs")


# Front addresses the CTP API would never connect to: refused before any probe, naming the
# parameter and the form it takes. Each is made from the open front's port, so the probe alone
# would take those it reads ("host:port", a space before the port) and the session would wait on
# them for ever. One good address beside a bad one does not hide it.
BAD_FRONTS = ["127.0.0.1", "tcp://127.0.0.1", "tcp://127.0.0.1:abc", "tcp://127.0.0.1:",
              "nonsense", "127.0.0.1:{port}", "tcp://127.0.0.1: {port}", "tcp://127.0.0.1:{port} ",
              "tcp:// 127.0.0.1:{port}", "tcp://127.0.0.1:+{port}", "tcp://127.0.0.1:{port}_0",
              "TCP://127.0.0.1:{port}", "ssl://127.0.0.1:{port}", "tcp6://[::1]:{port}",
              "tcp://127.0.0.1:0", "tcp://127.0.0.1:65536", "tcp://127.0.0.1:{port}\0"]
FORM = ('holds an address not of the form "tcp://host:port" (host an IPv4 address or a name, '
        'port a number from 1 to 65535), such as "tcp://127.0.0.1:17001"')


def port_of(front):
    return front.address.rsplit(":", 1)[1]


@pytest.mark.parametrize("bad", BAD_FRONTS)
@pytest.mark.parametrize("cls, name", [(korvane.TraderApi, "TradeFrontAddr"),
                                       (korvane.MdApi, "MdFrontAddr")])
def test_a_front_address_the_api_cannot_connect_to_is_refused_by_name(tmp_path, capsys, front,
                                                                      cls, name, bad):
    bad = bad.format(port=port_of(front))
    with pytest.raises(ValueError) as err:
        cls(BROKER, USER, "pw", AuthCode="c", **{name: [front.address, bad]},
            flowfile=str(tmp_path))
    assert str(err.value) == f"{name} {FORM}: {bad!r}"
    assert "连接失败" not in capsys.readouterr().out
    assert not os.path.exists(tmp_path / "logs")


def test_a_preset_front_the_api_cannot_connect_to_is_refused_naming_the_preset(tmp_path, front,
                                                                             monkeypatch):
    bad = f"127.0.0.1:{port_of(front)}"
    monkeypatch.setitem(korvane.BrokerID_Account, "Z自营", {
        "BrokerID": BROKER, "AuthCode": "c", "TradeFrontAddr": [bad], "MdFrontAddr": [bad]})
    for cls, name in [(korvane.TraderApi, "TradeFrontAddr"), (korvane.MdApi, "MdFrontAddr")]:
        with pytest.raises(ValueError) as err:
            cls("Z自营", USER, "pw", flowfile=str(tmp_path))
        assert str(err.value) == f"BrokerID_Account['Z自营'][{name!r}] {FORM}: {bad!r}"


@pytest.mark.parametrize("form", ["tcp://localhost:{port}", "tcp://127.0.0.1:0{port}"])
def test_a_host_name_or_a_port_with_a_leading_zero_logs_in(session, exchange, front, form):
    address = form.format(port=port_of(front))
    answers = linkwell.ThreadChan()
    api = session(TradeFrontAddr=address, Notify={"ans_queue": answers})
    assert api._TradeFrontAddr == [address]
    assert answers.get(timeout=30.0) is True
    md = korvane.MdApi(BROKER, USER, PASSWORD, flowfile=api._flowfile,
                       MdFrontAddr=form.format(port=port_of(exchange.open_md_front())))
    try:
        assert wait_for(lambda: "行情登录成功" in log_text(md), 30.0)
    finally:
        md.Release()


def test_missing_preset_fails_before_the_probe(tmp_path, capsys):
    with pytest.raises(KeyError):
        korvane.TraderApi("no-such-broker", USER, "pw", flowfile=str(tmp_path))
    assert "交易地址连接失败" not in capsys.readouterr().out
    assert not os.path.exists(tmp_path / "logs")


# What a session leaves to the broker's preset when BrokerID names none: the words say which
# parameter and which broker.
@pytest.mark.parametrize("make, name", [
    (lambda tmp: korvane.TraderApi("9999", USER, "pw", AuthCode="c", TradeFrontAddr=[],
                                   flowfile=tmp), "TradeFrontAddr"),
    (lambda tmp: korvane.TraderApi("9999", USER, "pw", TradeFrontAddr=[], flowfile=tmp),
     "AuthCode"),
    (lambda tmp: korvane.MdApi("9999", USER, "pw", MdFrontAddr=None, flowfile=tmp),
     "MdFrontAddr"),
])
def test_a_part_left_to_a_preset_that_is_missing_is_named(tmp_path, make, name):
    with pytest.raises(KeyError) as err:
        make(str(tmp_path))
    assert err.value.args == (f"{name} is empty and BrokerID '9999' is no key of "
                              "BrokerID_Account, whose preset would give it",)


@pytest.mark.parametrize("fronts", [17001, b"tcp://127.0.0.1:17001"])
@pytest.mark.parametrize("cls, name", [(korvane.TraderApi, "TradeFrontAddr"),
                                       (korvane.MdApi, "MdFrontAddr")])
def test_fronts_neither_text_nor_a_list_are_refused_by_name(tmp_path, cls, name, fronts):
    with pytest.raises(TypeError) as err:
        cls(BROKER, USER, "pw", AuthCode="c", **{name: fronts}, flowfile=str(tmp_path))
    assert str(err.value) == (f"{name} must be a front address (text) or a list of them, "
                              f"got {type(fronts).__name__}")


def test_api_wrappers_and_limits(session):
    from velmora.libs import thosttraderapi as tdapi
    limits = {"Session": 6, "ReqQry": 1}
    api = session(_FTDmaxsize=limits)
    assert api._FTDmaxsize is limits
    assert api._TimeFrequency.maxlen is limits and api._RoadOne.maxlen is limits
    assert isinstance(api.CTradeApi, tdapi.CThostFtdcTraderApi)
    assert wait_for(lambda: "连接成功" in log_text(api))
    info = api._GetFrontInfo()
    assert isinstance(info, tdapi.CThostFtdcFrontInfoField) and info.FTDPkgFreq == 6
    assert isinstance(api._GetTradingDay(), str)
    api.Release()
    assert api._Join() is None


def test_fronts_are_registered_fastest_first_before_the_spi(session, exchange, front):
    other = exchange.open_trader_front()
    api = session(TradeFrontAddr=[closed_address(), front.address, other.address],
                  PrivateTopic=0, PublicTopic=1)
    first, second = api._TradeFrontAddr
    assert paper.setup_calls(api.CTradeApi) == [
        f"RegisterFront({first})", f"RegisterFront({second})", "RegisterSpi",
        "SubscribePrivateTopic(0)", "SubscribePublicTopic(1)", "Init"]

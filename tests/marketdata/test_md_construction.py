"""Building MdApi and what it says: fronts, folders, presets, the defaults its clients share,
the state it starts with, and the lines of its console and dated log as a session lives."""

import os
import re

import pytest

from velmora import linkwell
from velmora.libs import korvane
from velmora.libs import thostmduserapi as mdapi

from live_session import BROKER, PASSWORD, USER, closed_address, log_text, wait_for

STAMP = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d"       # the seconds time stamp
FULL = STAMP + r"(\.\d{6})?"                     # the full one: microseconds when not zero
MD_LIMITS = {"Session": 6, "ReqQry": 1, "OrderInsert": 6, "OrderAction": 6}


@pytest.fixture
def build(venue, tmp_path):
    """build(**kw): an MdApi (or kw's `cls`, a subclass) on the venue's front, its login outcome
    on kw's or its own "ans_queue"; released after the test."""
    _ex, front = venue
    made = []

    def make(*args, **kw):
        kw.setdefault("MdFrontAddr", [front.address])
        kw.setdefault("flowfile", str(tmp_path))
        cls = kw.pop("cls", korvane.MdApi)
        api = cls(*(args or (BROKER, USER, PASSWORD)), **kw)
        made.append(api)
        return api

    yield make
    for api in made:
        # Its login settled first: nothing of it prints into a later test.
        wait_for(lambda: api.CMdApi is None or re.search("行情登录成功|登录行情账户失败",
                                                         log_text(api)))
        api.Release()


@pytest.mark.parametrize("s, log_tail, flow_tail", [
    ("", f"logs/{BROKER}/{USER}/Md/", f"flows/{BROKER}/{USER}/FlowMd/"),
    ("night", f"logs/{BROKER}/{USER}/Md/night", f"flows/{BROKER}/{USER}/FlowMd/night"),
])
def test_folders_state_and_version_line(build, venue, tmp_path, capsys, s, log_tail, flow_tail):
    _ex, front = venue
    api = build(MdFrontAddr=front.address, s=s, AppID="")  # one address as text
    assert api._logfile == f"{tmp_path}/{log_tail}" and api.flowTrader == f"{tmp_path}/{flow_tail}"
    assert os.path.isdir(api._logfile) and os.path.isdir(api.flowTrader)
    assert api._MdFrontAddr == [front.address] and api.mdFrontAddr == front.address
    assert isinstance(api.lat, float) and api.lat > 0
    # No preset and no AuthCode: the market-data login carries none.
    assert (api._BrokerID, api.brokerID, api._AuthCode) == (BROKER, BROKER, "")
    assert (api._AppID, api._s, api._flowfile) == ("VLMR_vmtrd_1.1", s, str(tmp_path))
    assert api._nReason == {4097: "网络读失败", 4098: "网络写失败", 8193: "接收心跳超时",
                            8194: "发送心跳失败", 8195: "收到错误报文"}
    assert [t.name for t in api.threads] == [api.CheckSubscribeMarketData.name,
                                             api.sendreqqry.name]
    assert isinstance(api.CMdApi, mdapi.CThostFtdcMdApi)
    assert api._TimeFrequency.maxlen is api._FTDmaxsize and api._RoadOne.maxlen is api._FTDmaxsize
    assert api._TimeFrequency.maxsize == 1
    # The version line is printed, with the print's own line end after it.
    assert re.search(r"行情API版本:.+\n\n", capsys.readouterr().out)
    api.Release()
    assert api.CMdApi is None


def test_a_preset_names_the_log_folder_and_its_broker_the_flow_folder(build, tmp_path):
    key, preset = next(iter(korvane.BrokerID_Account.items()))
    api = build(key, USER, PASSWORD)
    assert (api._BrokerID, api.brokerID, api._AuthCode) == (preset["BrokerID"], key,
                                                            preset["AuthCode"])
    assert api._logfile == f"{tmp_path}/logs/{key}/{USER}/Md/"
    assert api.flowTrader == f"{tmp_path}/flows/{preset['BrokerID']}/{USER}/FlowMd/"


def test_clients_built_without_them_share_the_default_tables(build):
    one, two = build(), build()
    assert one._Notify == {} and one._Notify is two._Notify
    assert one._FTDmaxsize == MD_LIMITS and one._FTDmaxsize is two._FTDmaxsize
    limits, notify = dict(MD_LIMITS), {}
    given = build(_FTDmaxsize=limits, Notify=notify)
    assert given._FTDmaxsize is limits and given._Notify is notify


class MineMd(korvane.MdApi):
    def __init__(self, *args, **kw):
        super().__init__(*args, **kw)
        self.note = "mine"

    def who(self):
        return self._BrokerID, self._UserID

    # Names the session also keeps on its object: the subclass's own come first.
    def threads(self):
        return "mine"

    @property
    def csvfiles(self):
        return "mine"


def test_a_subclass_has_the_session_attributes_and_its_own(build):
    api = build(cls=MineMd)
    assert api.who() == (BROKER, USER) and api.note == "mine"
    assert api.threads() == "mine" and api.csvfiles == "mine" and api.submap == {}
    assert api._FTDmaxsize == MD_LIMITS and api._ReqID == {} and api._Quote == {}
    assert wait_for(lambda: api._is_login)
    with pytest.raises(AttributeError, match="property '_UserID' of 'MineMd' object has no setter"):
        api._UserID = "u2"


def test_no_reachable_front_prints_one_line_and_makes_no_folder(tmp_path, capsys):
    with pytest.raises(RuntimeError) as err:
        korvane.MdApi(BROKER, USER, PASSWORD, MdFrontAddr=[closed_address()],
                      flowfile=str(tmp_path))
    assert str(err.value) == "所有前置地址均无法连接，请检查网络或地址有效性。"
    assert re.fullmatch(STAMP + " -行情地址连接失败: 所有前置地址均无法连接，请检查网络或地址有效性。\n",
                        capsys.readouterr().out)
    assert not os.path.exists(tmp_path / "logs") and not os.path.exists(tmp_path / "flows")


def test_the_lines_of_a_session_on_the_console_and_in_its_log(build, venue, capsys):
    _ex, front = venue
    ans = linkwell.ThreadChan()
    api = build(Notify={"ans_queue": ans})
    assert ans.get(timeout=5) is True
    out = capsys.readouterr().out
    # The connection: on the console only, with the front's connect time.
    assert re.search(STAMP + r" -行情地址连接成功,网络完成3次握手最低延时: %.3f ms\n"
                     % api.lat, out)
    assert "行情地址连接成功" not in log_text(api)
    # The login request: in the log only while the API takes it; the login: in both.
    assert re.search(r"(?m)^" + FULL + r" -请求登录行情账户:.+\n", log_text(api))
    assert "请求登录行情账户" not in out
    assert re.search(r"(?m)^" + FULL + r" -行情登录成功\n", out)
    assert re.search(r"(?m)^" + FULL + r" -行情登录成功\n", log_text(api))
    # A direct subscription: its request and the API's return code, in the log only.
    api.SubscribeMarketData(["a", "b"])
    line = next(x for x in log_text(api).splitlines() if " -订阅行情,合约:" in x)
    assert re.fullmatch(FULL + r" -订阅行情,合约:\['a', 'b'\]-.+", line)
    # A lost front: one line in both, the reason's code and text.
    front.drop_connections(8193)
    assert ans.get(timeout=5) is True  # logged in again on the next connection
    assert re.search(r"(?m)^" + STAMP + r" -行情连接失败,错误原因:8193-接收心跳超时\n",
                     log_text(api))
    later = capsys.readouterr().out
    assert " -行情连接失败,错误原因:8193-接收心跳超时\n" in later
    assert "订阅行情,合约" not in later

import re

import pytest

from velmora.libs import korvane


def test_error_codes():
    assert korvane.error == {
        0: "发送成功",
        -1: "网络连接失败",
        -2: "未处理请求超过许可数",
        -3: "表示每秒发送请求数超过许可数",
    }
    assert list(korvane.error) == [0, -1, -2, -3]
    assert korvane.error.get(-4, "未知错误") == "未知错误"


def test_disconnect_reasons():
    assert korvane.disconnectedreason == {
        0x1001: "网络读失败",
        0x1002: "网络写失败",
        0x2001: "接收心跳超时",
        0x2002: "发送心跳失败",
        0x2003: "收到错误报文",
    }
    assert korvane.disconnectedreason[8195] == "收到错误报文"
    assert 0x1003 not in korvane.disconnectedreason


def test_hedge_flags():
    assert list(korvane.HedgeFlag.items()) == [
        ("speculation", "1"),
        ("arbitrage", "2"),
        ("hedge", "3"),
    ]


ENV_PORTS = {"7x24": (10130, 10131), "电信1": (10201, 10211), "电信2": (10202, 10212), "移动": (10203, 10213)}
FRONT = re.compile(r"^tcp://([^:]+):(\d+)$")


def test_simulation_environments():
    envs = korvane.envs
    assert list(envs) == list(ENV_PORTS)
    hosts = {}
    for key, env in envs.items():
        assert list(env) == [
            "td", "md", "user_id", "password", "broker_id", "authcode", "appid", "user_product_info",
        ]
        td, md = FRONT.match(env["td"]), FRONT.match(env["md"])
        assert td.group(1) == md.group(1)
        assert (int(td.group(2)), int(md.group(2))) == ENV_PORTS[key]
        hosts[key] = td.group(1)
        assert env["user_id"] == env["password"] == env["user_product_info"] == ""
        assert env["broker_id"] == "9999"
        assert env["appid"] == "simnow_client_test"
        assert len(env["authcode"]) == 16
    # Shared credentials; the first three on one host, the last on another.
    assert len({(e["broker_id"], e["authcode"], e["appid"]) for e in envs.values()}) == 1
    assert hosts["7x24"] == hosts["电信1"] == hosts["电信2"] != hosts["移动"]


def hosts_and_port(fronts):
    parsed = [FRONT.match(f) for f in fronts]
    assert all(parsed), fronts
    ports = {int(p.group(2)) for p in parsed}
    assert len(ports) == 1
    return [p.group(1) for p in parsed], ports.pop()


@pytest.mark.parametrize(
    "index, td_port, md_port, td_count, md_count",
    [(0, 33205, 33213, 1, 1), (1, 42205, 42213, 16, 16), (2, 41207, 41215, 8, 7)],
    ids=["first-sim", "first-main", "second-main"],
)
def test_broker_presets(index, td_port, md_port, td_count, md_count):
    presets = korvane.BrokerID_Account
    assert len(presets) == 3
    key, preset = list(presets.items())[index]
    assert re.fullmatch(r"[A-Z].+_.+", key)
    assert list(preset) == ["BrokerID", "AuthCode", "TradeFrontAddr", "MdFrontAddr"]
    assert re.fullmatch(r"\d{4}", preset["BrokerID"])
    assert len(preset["AuthCode"]) == 16
    td_hosts, port = hosts_and_port(preset["TradeFrontAddr"])
    assert (len(td_hosts), port) == (td_count, td_port)
    md_hosts, port = hosts_and_port(preset["MdFrontAddr"])
    assert (len(md_hosts), port) == (md_count, md_port)
    # Market data from the same hosts, in the same order (the second broker's
    # without its last host).
    assert md_hosts == td_hosts[:md_count]
    assert len(set(td_hosts)) == td_count


def test_presets_name_two_brokers_first_with_two_systems():
    keys = list(korvane.BrokerID_Account)
    first_broker = {k.split("_")[0] for k in keys[:2]}
    assert len(first_broker) == 1
    assert keys[2].split("_")[0] not in first_broker


def test_preset_fronts_parse_for_probing():
    """Every preset front is in the form the front probe accepts."""
    fronts = [e[k] for e in korvane.envs.values() for k in ("td", "md")]
    for p in korvane.BrokerID_Account.values():
        fronts += p["TradeFrontAddr"] + p["MdFrontAddr"]
    assert all(FRONT.match(f) for f in fronts)

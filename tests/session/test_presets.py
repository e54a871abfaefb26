"""The broker presets a session takes are those of the module's table as it stands when the
session is made: presets the user adds, edits, removes or replaces are honoured."""

import os

import pytest

from velmora.libs import korvane

from live_session import BROKER, USER, log_text, shortened, wait_for

OWN = "Z自营_仿真"


@pytest.fixture(autouse=True)
def quick_flow(short_settings):
    yield from shortened({"flow_control_window": 0.01})


def own_preset(front, **changes):
    preset = {"BrokerID": BROKER, "AuthCode": "own-code", "TradeFrontAddr": [front.address],
              "MdFrontAddr": []}
    preset.update(changes)
    return preset


def shipped_key():
    return next(iter(korvane.BrokerID_Account))


def added(monkeypatch, front):
    monkeypatch.setitem(korvane.BrokerID_Account, OWN, own_preset(front))
    return OWN


def edited(monkeypatch, front):
    key = shipped_key()
    preset = korvane.BrokerID_Account[key]
    for name, value in own_preset(front).items():
        monkeypatch.setitem(preset, name, value)
    return key


def table_replaced(monkeypatch, front):
    monkeypatch.setattr(korvane, "BrokerID_Account", {OWN: own_preset(front)})
    return OWN


def single_front_as_text(monkeypatch, front):
    preset = own_preset(front, TradeFrontAddr=front.address)
    monkeypatch.setitem(korvane.BrokerID_Account, OWN, preset)
    return OWN


@pytest.mark.parametrize("make_preset", [added, edited, table_replaced, single_front_as_text])
def test_the_preset_in_the_table_at_the_call_is_used(session, front, monkeypatch, make_preset,
                                                     tmp_path):
    key = make_preset(monkeypatch, front)
    api = session(BrokerID=key, AuthCode="", TradeFrontAddr="")
    assert (api._BrokerID, api._AuthCode, api._TradeFrontAddr) == (BROKER, "own-code",
                                                                   [front.address])
    assert api.flowTrader == f"{tmp_path}/flows/{BROKER}/{USER}/FlowTrader/"
    # The front knows the account under the preset's broker id only.
    assert wait_for(lambda: "账户登录成功" in log_text(api))


def test_given_auth_code_and_fronts_need_no_such_parts_in_the_preset(session, front, monkeypatch):
    monkeypatch.setitem(korvane.BrokerID_Account, OWN, {"BrokerID": BROKER})
    api = session(BrokerID=OWN, AuthCode="mine")
    assert (api._BrokerID, api._AuthCode) == (BROKER, "mine")


@pytest.mark.parametrize("change", ["removed", "no AuthCode"])
def test_a_preset_needed_but_missing_raises_key_error_before_any_probe(tmp_path, monkeypatch,
                                                                      capsys, change):
    # A changed copy of the table stands in for it, so the shipped table keeps its order.
    key = shipped_key()
    table = {k: dict(v) for k, v in korvane.BrokerID_Account.items()}
    if change == "removed":
        del table[key]
    else:
        del table[key]["AuthCode"]
    monkeypatch.setattr(korvane, "BrokerID_Account", table)
    with pytest.raises(KeyError):
        korvane.TraderApi(key, USER, "pw", flowfile=str(tmp_path))
    assert "交易地址连接失败" not in capsys.readouterr().out
    assert not os.path.exists(tmp_path / "logs")

"""The position of a listed combination held as single legs, through the session on the paper
exchange: refusals, the subscription of the combination and its legs, and the record."""

import math

import pytest

from comb_account import SP
from live_session import log_text

REFUSED = " -不支持的合约持仓"


def drain(chan):
    out = []
    while not chan.empty():
        out.append(chan.get_nowait())
    return out


def sends(api, label):
    return sum(1 for line in log_text(api).splitlines()
               if f" -{label}:" in line and "收到响应" not in line and ",nRequestID:" in line)


@pytest.mark.parametrize("CombInstrumentID", ["", None])
def test_no_id_is_answered_empty_without_a_line(start, CombInstrumentID):
    api = start()
    before = log_text(api)
    assert api.get_comb_position(CombInstrumentID) == {}
    # The start-up may still be logging its last lines: only a refusal line would be this call's.
    added = log_text(api)[len(before):]
    assert REFUSED not in added


@pytest.mark.parametrize("CombInstrumentID", ["rb2405", "SP x2405&x2409"])
def test_anything_but_a_listed_combination_is_refused_with_one_line(start, CombInstrumentID):
    api = start()
    drain(api._Subscribequeue)
    assert api.get_comb_position(CombInstrumentID) == {}
    assert log_text(api).count(REFUSED) == 1
    assert REFUSED + CombInstrumentID + "\n" in log_text(api)
    assert drain(api._Subscribequeue) == []


def test_a_listed_combination_is_subscribed_and_valued_from_its_legs(start):
    api = start()
    drain(api._Subscribequeue)
    def rate_queries():
        return sends(api, "查询合约保证金率") + sends(api, "查询合约手续费")

    before = rate_queries()
    unblocked = api.get_comb_position(SP, True, False)
    assert drain(api._Subscribequeue) == [{"Subscribe": [SP, "a2405", "a2409"]}]
    assert rate_queries() == before  # block false: nothing is asked
    p = api.get_comb_position(SP)
    assert rate_queries() == before + 4  # each leg's margin and commission, once
    assert repr(api.get_comb_position(SP)) == repr(p)  # NaN prices compare by their text
    assert rate_queries() == before + 4  # cached now (the front has none: zeros)
    assert unblocked["pos_long"] == p["pos_long"]
    # Leg one long 3 at 3000 against leg two short 3 at 2900, opened earlier, on DCE.
    assert (p["pos_long"], p["pos_long_today"], p["pos_long_his"], p["pos_short"]) == (3, 0, 3, 0)
    assert p["open_price_long"] == p["position_price_long"] == 100.0
    assert math.isnan(p["float_profit_long"])  # the legs are not quoted
    assert (p["InstrumentID"], p["ExchangeID"], p["ins_class"]) == (SP, "DCE", "COMB")
    assert p["margin_rate_long"] == 0.08
    # Valued afresh, cached nowhere.
    assert repr(api._get__comb_position(SP)) == repr(p)
    assert SP not in api._Position


def test_served_from_the_request_channel_with_block(start):
    api = start()
    answers = api._Notify["ans_queue"]
    api._Reqqueue.put({"reqfuncname": "get_comb_position", "ReqID": 3, "CombInstrumentID": SP,
                       "best_price": False})
    got = answers.get(timeout=5.0)
    assert got[3]["pos_long"] == 3 and got["return"] is True
    api._Reqqueue.put({"reqfuncname": "get_comb_position", "ReqID": 4, "CombInstrumentID": SP})
    refusal = answers.get(timeout=5.0)[4]
    assert " -请求未执行:" in refusal and "'best_price'" in refusal

"""The live session's position cache: the records its start-up computes and pushes, the cached
record answered as a copy until a recomputation is asked for, the subscriptions and rate lookups
made before one, refreshes of every held instrument, and the request channel."""

import math
import threading

import pytest

from live_session import USER, log_text, wait_for
from position_account import SPREAD, drain, held
from position_helpers import EARLIER, KEYS, STRIKE_KEYS, quote

HELD = {"rb2601", "m2601", "m2601-C-3000"}


def pos_events(api):
    return [e["pos"] for e in drain(api._Notify["rtn_queue"]) if "pos" in e]


def test_the_start_up_computes_and_pushes_every_held_instruments_position(start):
    api = start()
    pushed = pos_events(api)[-1]
    assert set(pushed) == HELD
    assert set(drain(api._Subscribequeue)[-1]["Subscribe"]) == HELD
    rb = pushed["rb2601"]
    assert list(rb) == KEYS
    # 2 lots at 3500 earlier (settled at 3510) and 1 at 3530 today; no quote yet: marked at the
    # first detail's last settlement price
    assert (rb["pos_long"], rb["pos_long_today"], rb["pos_long_his"]) == (3, 1, 2)
    assert (rb["open_price_long"], rb["float_profit_long"]) == (3510.0, 0.0)
    assert rb["position_price_long"] == pytest.approx(3516.6667)
    # Dalian counts the lots still open in the order of opening: 2 of the detail's 3
    assert pushed["m2601"]["pos_short"] == 2
    option = pushed["m2601-C-3000"]
    assert (option["ins_class"], option["strike_price"], option["pos_short"]) == ("CALL", 3000.0, 1)
    assert list(option) == KEYS + STRIKE_KEYS


def test_a_cached_record_is_answered_as_a_copy_until_a_recomputation_is_asked(start):
    api = start()
    drain(api._Subscribequeue)
    first = api.get_position("rb2601")
    first["pos_long"] = 99
    assert api.get_position("rb2601")["pos_long"] == 3
    assert api._Position["rb2601"]["pos_long"] == 3

    api._Quote = {"rb2601": quote(3520.0, 3000.0, 4000.0)}
    for cached in (api.get_position("rb2601"), api.get_position_ctp("rb2601")):
        assert cached["float_profit_long"] == 0.0  # not recomputed
    assert drain(api._Subscribequeue) == []

    fresh = api.get_position("rb2601", _ctp=False)  # any value given asks afresh
    assert fresh["float_profit_long"] == 300.0
    assert drain(api._Subscribequeue) == [{"Subscribe": ["rb2601"]}]
    assert api._Position["rb2601"]["float_profit_long"] == 300.0
    assert api._get_position("rb2601")["float_profit_long"] == 300.0


@pytest.mark.parametrize("InstrumentID, messages", [
    (SPREAD, [{"Subscribe": [SPREAD]}, {"Subscribe": ["m2601", "m2605"]}]),
    ("m2605&m2605", [{"Subscribe": ["m2605"]}]),  # unlisted: each distinct leg once
    ("rb2605", [{"Subscribe": ["rb2605"]}]),
])
def test_a_new_id_is_subscribed_and_its_legs_rates_looked_up(start, InstrumentID, messages):
    api = start()
    drain(api._Subscribequeue)
    p = api.get_position(InstrumentID)
    assert drain(api._Subscribequeue) == messages
    assert p["InstrumentID"] == InstrumentID and p["pos_long"] == 0
    assert api._Position[InstrumentID]["ins_class"] == ("FUTURE" if "&" not in InstrumentID
                                                        else "COMB")
    # the front has no rates for them: its empty answers are remembered as zeros
    assert "LongMarginRatioByMoney" in api._ProductPropertyDict["m2605" if "m" in InstrumentID
                                                                else "rb2605"]


@pytest.mark.parametrize("InstrumentID, error, messages", [
    ("zz", KeyError, []),
    ("SP m2605&zz", KeyError, [{"Subscribe": ["m2605", "zz"]}]),  # what was put stays put
])
def test_an_id_that_cannot_be_computed_raises_and_leaves_the_cache(start, InstrumentID, error,
                                                                   messages):
    api = start()
    drain(api._Subscribequeue)
    with pytest.raises(error):
        api.get_position(InstrumentID)
    assert drain(api._Subscribequeue) == messages
    assert set(api._Position) == HELD


def test_a_malformed_spread_id_raises_value_error(start):
    with pytest.raises(ValueError):
        start()._get_position("SP m2601&m2605&rb2601")


def test_all_positions_answered_refreshed_or_emptied(start):
    api = start()
    drain(api._Subscribequeue)
    assert set(api.get_position()) == HELD  # the cache as it is
    assert drain(api._Subscribequeue) == []

    api._Quote = {"rb2601": quote(3520.0, 3000.0, 4000.0)}
    refreshed = api.get_position("", _ctp=True)
    assert refreshed["rb2601"]["float_profit_long"] == 300.0
    assert sorted(drain(api._Subscribequeue)[0]["Subscribe"]) == sorted(HELD)

    api.get_position("rb2605")
    drain(api._Subscribequeue)
    api._PositionDict = {}  # nothing held any more: nothing recomputed, every entry stays
    api._Quote = {"rb2601": quote(3530.0, 3000.0, 4000.0)}
    assert api.get_position("", True, True)["rb2601"]["float_profit_long"] == 300.0
    assert drain(api._Subscribequeue) == [{"Subscribe": []}]
    assert set(api.get_position()) == HELD | {"rb2605"}

    api._PositionDetailDict = {}  # no detail at all: the cache is emptied
    assert api.get_position("", _ctp=1) == {} and api._Position == {}


def test_rate_lookups_wait_for_the_front_without_data_lock(start, exchange):
    api = start()
    drain(api._Subscribequeue)
    exchange.load_margin_rates([dict(InstrumentID="rb", LongMarginRatioByMoney=0.2,
                                     ShortMarginRatioByMoney=0.25)])
    # The answer is held until the books were read: no bound on how fast either happens.
    exchange.withhold_answer("ReqQryInstrumentMarginRate")
    out = {}
    t = threading.Thread(target=lambda: out.update(p=api.get_position("rb2605")))
    t.start()
    assert api._Subscribequeue.get(timeout=5.0) == {"Subscribe": ["rb2605"]}
    # the lookup that follows waits for the held answer; the books stay open meanwhile
    assert wait_for(lambda: any(r["reqfuncname"] == "ReqQryInstrumentMarginRate"
                                and r.get("InstrumentID") == "rb2605" and r.get("on_road")
                                for r in api._ReqID.values()))
    assert api.data_lock.acquire(timeout=5.0) is True
    still_waiting = t.is_alive()
    api.data_lock.release()
    exchange.release_answers("ReqQryInstrumentMarginRate")
    t.join(10.0)
    assert still_waiting
    assert (out["p"]["margin_rate_long"], out["p"]["margin_rate_short"]) == (0.2, 0.25)


def test_served_through_the_request_channel(start):
    api = start()
    api._Quote = {"rb2601": quote(3520.0, 3000.0, 4000.0)}
    api._Reqqueue.put({"reqfuncname": "get_position", "InstrumentID": "rb2601", "_ctp": None,
                       "ReqID": 3})
    cached = api._Notify["ans_queue"].get(timeout=10.0)[3]
    api._Reqqueue.put({"reqfuncname": "get_position", "InstrumentID": "rb2601", "_ctp": True,
                       "ReqID": 4})
    again = api._Notify["ans_queue"].get(timeout=10.0)[4]
    # get_position_ctp answers the cached record as get_position does
    assert cached["float_profit_long"] == again["float_profit_long"] == 0.0
    assert math.isnan(cached["float_profit_short"])


def test_a_held_instrument_that_cannot_be_computed_is_logged_and_the_rest_refreshed(start,
                                                                                   exchange):
    exchange.load_position_details(USER, [held("zz2601", "SHFE", "0", EARLIER, "9", 1, 10.0)])
    api = start()
    assert set(pos_events(api)[-1]) == HELD
    assert "-持仓计算失败:zz2601,合约不在合约表中:zz2601" in log_text(api)


def test_a_listed_spread_is_priced_at_its_legs_latest_quotes(start, exchange):
    # One combination bought: 2 lots of m2601 at 2900 and 2 sold of m2605 at 2950, each settled
    # 10 higher, backed by leg details of trade type "4".
    exchange.load_position_details(USER, [
        held("m2601", "DCE", "0", EARLIER, "31", 2, 2900.0, TradeType="4", TimeFirstVolume=2),
        held("m2605", "DCE", "1", EARLIER, "32", 2, 2950.0, TradeType="4", TimeFirstVolume=2)])
    common = dict(CombInstrumentID=SPREAD, ComTradeID="7", ExchangeID="DCE", OpenDate=EARLIER,
                  TotalAmt=2)
    exchange.load_combine_details(USER, [
        dict(common, LegID=0, InstrumentID="m2601", Direction="0", TradeID="31", Margin=100.0),
        dict(common, LegID=1, InstrumentID="m2605", Direction="1", TradeID="32", Margin=50.0)])
    api = start()
    api._Quote = {"m2601": quote(BidPrice1=2920.0, AskPrice1=2921.0),
                  "m2605": quote(BidPrice1=2930.0, AskPrice1=2931.0)}
    p = api.get_position(SPREAD)
    assert (p["pos_long"], p["open_price_long"], p["position_price_long"]) == (2, -50.0, -50.0)
    # sold at the spread's bid, 2920 - 2931: (-11 + 50) x 2 lots x 10
    assert (p["float_profit_long"], p["position_profit_long"]) == (780.0, 780.0)
    assert (p["margin"], p["margin_long"], p["ins_class"]) == (150.0, 150.0, "COMB")

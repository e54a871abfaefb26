"""Building the backtest's two objects: what the user is told and in which order, the books
seeded from the engine, the folders, the workers, and the market-data object that connects to
nothing."""

import os
import re
import subprocess
import sys
import threading

import polars as pl
import pytest

from velmora import linkwell
from velmora.libs import korvane

from session_kit import BALANCE, INSTRUMENTS, T0, Engine, row


def test_the_user_is_told_the_books_then_ready(run, tmp_path, capsys):
    r = run(Engine([[row("rb2610", T0, 3500.0)], [row("m2609", T0, 3000.0)]]))
    assert r.chans["ans_queue"].get(timeout=5) is True
    instruments, positions, funds = (r.chans["rtn_queue"].get(timeout=5) for _ in range(3))
    assert instruments == {"instruments": {"rb2610", "m2609"}, "return": True}
    assert list(positions["pos"]) == ["rb2610", "m2609"] and positions["return"] is True
    flat = positions["pos"]["rb2610"]
    assert (flat["pos_long"], flat["pos_short"], flat["margin"]) == (0, 0, 0.0)
    assert flat["ExchangeID"] == "SHFE" and flat["ins_class"] == "FUTURE"
    assert funds["return"] is True
    got = {k: funds["account"][k] for k in ("Balance", "Available", "PreBalance", "CurrMargin",
                                            "PositionProfit", "CloseProfit", "risk_ratio")}
    assert got == dict(Balance=BALANCE, Available=BALANCE, PreBalance=BALANCE, CurrMargin=0.0,
                       PositionProfit=0.0, CloseProfit=0.0, risk_ratio=0.0)
    log = f"{tmp_path}/logs/bt"
    assert f"日志记录路径:{log}\n\n" in capsys.readouterr().out
    assert os.path.isdir(log) and os.path.isdir(f"{tmp_path}/flows/FlowTrader/bt")
    assert r.api._logfile == log and r.api.flowTrader == f"{tmp_path}/flows/FlowTrader/bt"


def test_the_seeded_books(run):
    instruments = {"x1": dict(InstrumentID="other", ExchangeID="SHFE", VolumeMultiple=10,
                              PriceTick=1.0, OpenRatioByMoney=0.1, OpenRatioByVolume=3.0)}
    r = run(Engine([], instruments=instruments))
    api = r.api
    # The key wins over an InstrumentID of the entry.
    assert list(api._ProductPropertyDict) == ["x1"]
    assert api._ProductPropertyDict["x1"]["InstrumentID"] == "x1"
    assert list(api._Position) == ["x1"]
    first = api._result_data[0]
    assert len(api._result_data) == 1 and first["ctp_datetime"] is None and first["win"] is None
    assert first["Balance"] == BALANCE
    assert [api._BrokerID, api._UserID, api._Password, api._AppID, api._AuthCode] == [""] * 5
    assert api._is_login is True and api._quote_queue is r.own
    # The quote thread, the replay (over at once: no quotes), the dispatcher, the save thread.
    assert len(api.threads) == 4 and api.threads[0] is api.newquote
    assert [api.threads[i].is_alive() for i in (0, 2, 3)] == [True] * 3


def test_an_engine_without_instruments_still_tells_and_answers(run):
    r = run(Engine([], instruments={}), own_quotes=False)
    assert r.chans["ans_queue"].get(timeout=5) is True
    assert r.events()[:2] == [{"instruments": set(), "return": True},
                              {"pos": {}, "return": True}]
    # Without a quote channel there is no replay: only the dispatcher and the save thread.
    assert len(r.api.threads) == 2
    with pytest.raises(AttributeError):
        r.api.testquote


@pytest.mark.parametrize("instrument, missing", [
    ("rb2610", "OpenRatioByMoney"), ("rb2610", "OpenRatioByVolume"),
    ("SP m2609&m2611", "OpenRatioByVolume"),
])
def test_an_instrument_without_its_rate_figures_fails_the_construction(run, instrument, missing):
    info = dict(INSTRUMENTS["m2609"], ProductClass="3") if "&" in instrument \
        else dict(INSTRUMENTS[instrument])
    del info[missing]
    with pytest.raises(KeyError, match=re.escape(f"{instrument} has no {missing}")):
        run(Engine([], instruments=dict(INSTRUMENTS, **{instrument: info})), own_quotes=False)


OPTION = dict(InstrumentID="m2609-C-3000", ExchangeID="DCE", VolumeMultiple=10, PriceTick=0.5,
              ProductClass="2", OptionsType="1", StrikePrice=3000.0)


# Without a contract size every margin, premium, fee by money and profit would be 0.
@pytest.mark.parametrize("instrument, size, error, message", [
    ("rb2610", None, KeyError, "instrument rb2610 has no VolumeMultiple"),
    ("rb2610", 0, ValueError, "instrument rb2610 has VolumeMultiple 0"),
    ("m2609", -10, ValueError, "instrument m2609 has VolumeMultiple -10"),
    ("m2609-C-3000", None, KeyError, "instrument m2609-C-3000 has no VolumeMultiple"),
])
def test_an_instrument_without_a_contract_size_fails_the_construction(run, instrument, size,
                                                                      error, message):
    instruments = dict(INSTRUMENTS, **{"m2609-C-3000": OPTION})
    info = dict(instruments[instrument])
    if size is None:
        del info["VolumeMultiple"]
    else:
        info["VolumeMultiple"] = size
    with pytest.raises(error, match=message):
        run(Engine([], instruments=dict(instruments, **{instrument: info})), own_quotes=False)


def test_a_spread_whose_leg_has_no_record_fails_the_construction_with_keyerror(run):
    spread = dict(INSTRUMENTS["m2609"], ProductClass="3")
    with pytest.raises(KeyError, match="m2699"):
        run(Engine([], instruments=dict(INSTRUMENTS, **{"SP m2609&m2699": spread})),
            own_quotes=False)


def test_an_option_is_seeded_without_waiting_for_rates(run):
    option = dict(InstrumentID="m2609-C-3000", ExchangeID="DCE", VolumeMultiple=10,
                  PriceTick=0.5, ProductClass="2", OptionsType="1", StrikePrice=3000.0,
                  OpenRatioByMoney=0.0, OpenRatioByVolume=2.0)
    r = run(Engine([], instruments={"m2609-C-3000": option}))
    assert r.chans["ans_queue"].get(timeout=5) is True
    assert r.api._Position["m2609-C-3000"]["ins_class"] == "CALL"


def test_the_market_data_object_answers_ready_and_nothing_else(tmp_path):
    ans, rtn = linkwell.ThreadChan(), linkwell.ThreadChan()
    engine = Engine([])
    for _ in range(2):  # a second object on the same folders is no error
        md = korvane.MdBackTestApi(engine, Notify={"ans_queue": ans, "rtn_queue": rtn},
                                   flowfile=str(tmp_path), s="m1")
        assert ans.get(timeout=1) is True and ans.empty() and rtn.empty()
    assert os.path.isdir(f"{tmp_path}/logs/Md/m1") and os.path.isdir(
        f"{tmp_path}/flows/FlowMd/m1")
    assert md.quote_dfs is engine.quote_dfs and md._is_login is False and md.threads == []
    assert md._TimeFrequency.qsize() == 1 and md._TimeFrequency.get_nowait() == 1
    payload = {"x": 1}
    md.ReqBack(payload, False)
    assert ans.get_nowait() is payload
    md.ReqBack(payload, "yes")
    assert rtn.get_nowait() is payload
    md._Join()
    with pytest.raises(AttributeError):
        md.SubscribeMarketData


KEPT_TO_THE_EXIT = """
import sys
sys.path.insert(0, sys.argv[2])
from velmora import linkwell
from velmora.libs import korvane
from session_kit import Engine

md = korvane.MdBackTestApi(Engine([]), Subscribequeue=linkwell.ThreadChan(),
                           quote_queue=linkwell.ThreadChan(),
                           Notify={"ans_queue": linkwell.ThreadChan()}, flowfile=sys.argv[1])
print("made")
"""


def test_a_market_data_object_kept_to_the_exit_leaks_nothing(tmp_path):
    # Its channels are let go of while the interpreter can still release them.
    run = subprocess.run([sys.executable, "-c", KEPT_TO_THE_EXIT, str(tmp_path),
                          os.path.dirname(__file__)], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0 and "made" in run.stdout, run.stderr
    assert "leaked" not in run.stderr, run.stderr


def test_the_books_stand_still_while_the_user_holds_data_lock(run):
    r = run(Engine([[row("rb2610", T0, 3500.0)]]))
    with r.api.data_lock:
        assert r.api.data_lock._is_owned()
        funds = r.api._AccountDict  # a read under the held lock does not wait
    assert funds["Balance"] == BALANCE and not r.api.data_lock._is_owned()
    r.quotes()


class MineBackTest(korvane.TraderBackTestApi):
    def __init__(self, *args, **kw):
        super().__init__(*args, **kw)
        self.note = "mine"

    def funds(self):
        with self.data_lock:
            return self._AccountDict["Balance"]

    # Names the session also keeps on its object: the subclass's own come first.
    @property
    def TradingParams(self):
        return "mine"


class MineMd(korvane.MdBackTestApi):
    def __init__(self, *args, **kw):
        super().__init__(*args, **kw)
        self.note = "mine"

    def day(self):
        return self._is_login, self.threads

    def csvfiles(self):
        return "mine"


def test_a_subclass_has_the_session_attributes_and_its_own(run, tmp_path):
    r = run(Engine([[row("rb2610", T0, 3500.0)]]), cls=MineBackTest)
    assert r.chans["ans_queue"].get(timeout=5) is True
    assert r.api.funds() == BALANCE and r.api.note == "mine"
    assert r.api.TradingParams == "mine" and r.api._check_road is False
    assert r.api._UserID == "" and r.api._FTDmaxsize and r.api._OrderDict == {}
    assert r.api._Position["rb2610"]["ins_class"] is not None
    r.quotes()
    ans = linkwell.ThreadChan()
    md = MineMd(Engine([]), Notify={"ans_queue": ans, "rtn_queue": linkwell.ThreadChan()},
                flowfile=str(tmp_path), s="m1")
    assert ans.get(timeout=1) is True
    assert md.day() == (False, []) and md.note == "mine" and md._TimeFrequency.qsize() == 1
    assert md.csvfiles() == "mine" and md.submap == {}


def test_the_seven_plain_locks_are_there_and_free(run):
    r = run(Engine([]))
    names = ("txt_lock", "account_lock", "position_lock", "order_lock", "trade_lock",
             "property_lock", "quote_lock")
    locks = [getattr(r.api, n) for n in names]
    assert len({id(x) for x in locks}) == 7
    for lock in locks:
        assert type(lock) is type(threading.Lock()) and lock.acquire(blocking=False)
        assert not lock.acquire(blocking=False)  # not re-entrant
        lock.release()


def test_the_market_data_object_without_a_notify_fails_after_its_folders(tmp_path):
    with pytest.raises(TypeError, match="not iterable"):
        korvane.MdBackTestApi(Engine([]), Notify=None, flowfile=str(tmp_path), s="m1")
    assert os.path.isdir(f"{tmp_path}/logs/Md/m1") and os.path.isdir(
        f"{tmp_path}/flows/FlowMd/m1")


def test_a_table_has_no_setter_and_the_books_stay_the_sessions(run):
    r = run(Engine([[row("rb2610", T0, 3500.0)]]))
    r.quotes()  # the replay done, so no quote adds a result row meanwhile
    rows = len(r.api._result_data)
    # The detail table alone takes a table (the revaluation's, nothing else fills it).
    for name in ("_TradeData", "_OrderData", "_result_data"):
        with pytest.raises(AttributeError, match=f"property '{name}' of 'TraderBackTestApi' "
                                                 "object has no setter"):
            setattr(r.api, name, pl.DataFrame({"x": [1]}))
        assert name not in vars(r.api)
    assert r.api._OrderData.is_empty() and len(r.api._result_data) == rows >= 1
    r.api._OrderDict = {}  # a book with a setter is replaced whole
    assert r.api._OrderDict == {}

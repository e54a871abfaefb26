"""The backtest's positions, combinations, rates, fees and frozen amounts: answered from its own
books at once, through its methods and its request channel, with no broker to wait for."""

import math
from datetime import timedelta

import polars as pl
import pytest

from velmora import linkwell

from positions.position_helpers import KEYS
from session_kit import T0, Engine, order, row

FUTURE = dict(ExchangeID="SHFE", VolumeMultiple=10, PriceTick=1.0, ProductClass="1",
              OptionsType="", StrikePrice=0.0)
# An option's own commission ratios (none of them a margin ratio) and, when it has one, its
# trade cost.
RATIOS = dict(OpenRatioByMoney=0.0, OpenRatioByVolume=2.0, CloseRatioByMoney=0.0,
              CloseRatioByVolume=1.0, CloseTodayRatioByMoney=0.0, CloseTodayRatioByVolume=0.5,
              StrikeRatioByMoney=0.0, StrikeRatioByVolume=1.0)
COST = dict(FixedMargin=50.0, MiniMargin=200.0, Royalty=0.0, ExchFixedMargin=40.0,
            ExchMiniMargin=150.0)
OPTION = dict(FUTURE, ProductClass="2", OptionsType="1", StrikePrice=3000.0)

INSTRUMENTS = {
    # Futures: OpenRatioByMoney is the margin ratio, OpenRatioByVolume the fee per contract.
    "rb2610": dict(FUTURE, OpenRatioByMoney=0.12, OpenRatioByVolume=2.5),
    "m2609": dict(FUTURE, ExchangeID="DCE", OpenRatioByMoney=0.1, OpenRatioByVolume=1.5),
    "m2611": dict(FUTURE, ExchangeID="DCE", OpenRatioByMoney=0.08, OpenRatioByVolume=1.0),
    "free": dict(FUTURE, ExchangeID="CFFEX", OpenRatioByMoney=0.0, OpenRatioByVolume=0.0),
    "half": dict(FUTURE, OpenRatioByMoney=0.1, OpenRatioByVolume=0.125),
    "SP m2609&m2611": dict(FUTURE, ExchangeID="DCE", ProductClass="3", OpenRatioByMoney=0.05,
                           OpenRatioByVolume=2.0),
    "SPC m2609&m2611": dict(OPTION, ExchangeID="DCE", ProductClass="3", StrikePrice=100.0,
                            **RATIOS, **COST),
    "SP broken": dict(FUTURE, ProductClass="3", OpenRatioByMoney=0.05, OpenRatioByVolume=2.0),
    "call": dict(OPTION, LongMarginRatio=0.2, ShortMarginRatio=0.2, **RATIOS, **COST),
    "bare": dict(OPTION, OptionsType="2", StrikePrice=2800.0),
    # The rates of a worked fee example: ratios by money on SHFE, close today dearer.
    "shfe_opt": dict(OPTION, OpenRatioByMoney=0.0001, OpenRatioByVolume=0.0,
                     CloseRatioByMoney=0.0001, CloseRatioByVolume=0.0,
                     CloseTodayRatioByMoney=0.0003, CloseTodayRatioByVolume=0.0),
    # Close 1.0 and close today 3.0 per contract, off SHFE and INE.
    "dce_opt": dict(OPTION, ExchangeID="DCE", OpenRatioByMoney=0.0, OpenRatioByVolume=0.0,
                    CloseRatioByMoney=0.0, CloseRatioByVolume=1.0, CloseTodayRatioByMoney=0.0,
                    CloseTodayRatioByVolume=3.0),
}

NAN = math.nan


def typed(d):
    """A dict with each value's type beside it: 0 and 0.0 differ, NaN equals NaN."""
    return {k: (repr(v), type(v).__name__) for k, v in d.items()}


def log_text(api):
    import pathlib
    return "".join(p.read_text(encoding="utf-8") for p in pathlib.Path(api._logfile).glob("*.txt"))


@pytest.fixture
def api(run):
    r = run(Engine([], instruments=INSTRUMENTS))
    assert r.chans["ans_queue"].get(timeout=5) is True
    r.api.run = r
    return r.api


# ---- rate records


SYMBOL_RATES = [
    ("get_symbol_marginrate", "rb2610",
     dict(LongMarginRatioByMoney=0.12, ShortMarginRatioByMoney=0.12, LongMarginRatioByVolume=0,
          ShortMarginRatioByVolume=0, LongMarginRatio=0.12, ShortMarginRatio=0.12)),
    ("get_symbol_commission", "rb2610",
     dict(OpenRatioByMoney=0, OpenRatioByVolume=2.5, CloseRatioByMoney=0, CloseRatioByVolume=2.5,
          CloseTodayRatioByMoney=0, CloseTodayRatioByVolume=2.5)),
    ("get_symbol_marginrate", "free",
     dict(LongMarginRatioByMoney=0.0, ShortMarginRatioByMoney=0.0, LongMarginRatioByVolume=0,
          ShortMarginRatioByVolume=0, LongMarginRatio=0.0, ShortMarginRatio=0.0)),
    # An option's own record: the hit, whatever price or hedge flag is asked about; its margin
    # keys stay 0 though the instrument has margin ratios of its own.
    ("get_option_marginrate", "call",
     dict(COST, LongMarginRatioByMoney=0, ShortMarginRatioByMoney=0, LongMarginRatioByVolume=0,
          ShortMarginRatioByVolume=0, LongMarginRatio=0, ShortMarginRatio=0)),
    ("get_option_commission", "call", RATIOS),
    # An option without rates: every key at the integer 0, answered at once.
    ("get_option_marginrate", "bare", dict.fromkeys(
        list(COST) + ["LongMarginRatioByMoney", "ShortMarginRatioByMoney",
                      "LongMarginRatioByVolume", "ShortMarginRatioByVolume", "LongMarginRatio",
                      "ShortMarginRatio"], 0)),
    ("get_option_commission", "bare", dict.fromkeys(RATIOS, 0)),
]


@pytest.mark.parametrize("name, instrument, expected", SYMBOL_RATES)
def test_rate_records(api, name, instrument, expected):
    option = name.startswith("get_option_marginrate")
    args = (instrument, 123.0) if option else (instrument,)
    method = getattr(api, name)
    for block in (True, False):
        assert typed(method(*args, block=block)) == typed(expected)
    if option:
        assert typed(method(instrument, 1.0, 9000, "2")) == typed(expected)
        asked = dict(InputPrice=1.0, UnderlyingPrice=0, HedgeFlag="1")
    else:
        asked = {}
    # The request channel answers the same, and nothing waits for a broker.
    assert typed(api.run.request(name, InstrumentID=instrument, **asked)) == typed(expected)
    assert log_text(api) == ""


def test_option_rates_leave_the_instruments_own_margin_ratios(api):
    for block in (True, False):
        api.get_option_marginrate("call", 10.0, block=block)
        api.get_option_marginrate("bare", 10.0, block=block)
        api.get_option_commission("bare", block=block)
    books = api._ProductPropertyDict
    assert (books["call"]["LongMarginRatio"], books["call"]["ShortMarginRatio"]) == (0.2, 0.2)
    assert (books["bare"]["LongMarginRatio"], books["bare"]["ShortMarginRatio"]) == (0.0, 0.0)
    # Nothing was cached into the option without rates: it still has none.
    assert "FixedMargin" not in books["bare"] and "OpenRatioByMoney" not in books["bare"]


LOOKUPS = ["get_symbol_marginrate", "get_symbol_commission", "get_option_commission",
           "get_option_marginrate", "get_option_royalty", "get_option_magin", "_get_position",
           "get_position"]


# The empty id of get_position asks for the whole book.
@pytest.mark.parametrize("name, instrument", [(n, i) for n in LOOKUPS for i in ("nope", "")
                                              if (n, i) != ("get_position", "")])
def test_an_id_without_instrument_record_raises_keyerror(api, name, instrument):
    args = (instrument, 10.0) if "option_ma" in name or "royalty" in name else (instrument,)
    with pytest.raises(KeyError):
        getattr(api, name)(*args)
    if name in ("get_symbol_marginrate", "get_symbol_commission", "get_option_commission"):
        answer = api.run.request(name, InstrumentID=instrument)
        assert isinstance(answer, str) and "KeyError" in answer
    assert list(api._Position) == list(INSTRUMENTS)


@pytest.mark.parametrize("name, figure", [("get_symbol_marginrate", "OpenRatioByMoney"),
                                          ("get_symbol_commission", "OpenRatioByVolume")])
def test_a_record_without_the_figures_has_no_symbol_rates(api, name, figure):
    """An option's record need not carry the two figures: asked for them, it raises, as a lookup
    of the missing key does, rather than answer zeros no one gave."""
    for block in (True, False):
        with pytest.raises(KeyError, match=figure):
            getattr(api, name)("bare", block=block)
    answer = api.run.request(name, InstrumentID="bare")
    assert isinstance(answer, str) and "KeyError" in answer and figure in answer
    # A record that has them answers, whatever kind of instrument it is.
    assert getattr(api, name)("call")["LongMarginRatioByMoney" if "margin" in name
                                      else "OpenRatioByVolume"] == RATIOS[figure]


# ---- option premium and margin of one contract


@pytest.mark.parametrize("instrument, price, margin", [
    ("call", 10.0, 200.0),   # premium 100 + 50 under the minimum 200
    ("call", 30.0, 350.0),   # premium 300 + 50
    ("call", 15.0, 200.0),   # premium 150 + 50 ties with the minimum: the sum
    ("bare", 7.0, 70.0),     # no trade cost: the premium
    ("bare", -1.0, 0.0),     # ... and never under the zero minimum
    ("call", NAN, NAN),
])
def test_option_margin_of_one_contract(api, instrument, price, margin):
    got = api.get_option_magin(instrument, price)
    assert repr(got) == repr(margin)
    assert repr(api.get_option_magin(instrument, price, 5000, "2", False)) == repr(margin)
    if not math.isnan(price):
        answer = api.run.request("get_option_magin", InstrumentID=instrument, InputPrice=price,
                                 UnderlyingPrice=0, HedgeFlag="1")
        assert answer == margin


def test_option_premium_and_expressions(api):
    assert api.get_option_royalty("call", 12.5) == 125.0
    assert math.isnan(api.get_option_royalty("call", NAN))
    prices = pl.DataFrame({"p": [10.0, 30.0, 15.0]})
    margin = api.get_option_magin("call", pl.col("p"))
    royalty = api.get_option_royalty("call", pl.col("p"))
    assert isinstance(margin, pl.Expr) and isinstance(royalty, pl.Expr)
    assert prices.select(margin.alias("m"))["m"].to_list() == [200.0, 350.0, 200.0]
    assert prices.select(royalty.alias("r"))["r"].to_list() == [100.0, 300.0, 150.0]
    # Without a trade cost the column's margin is its premium, never below zero.
    bare = api.get_option_magin("bare", pl.col("p"), block=False)
    assert pl.DataFrame({"p": [-1.0, 7.0]}).select(bare.alias("m"))["m"].to_list() == [0, 70.0]


# ---- position records


def flat(instrument, exchange, cls, strike, rate, volume_rates, commission):
    """The record of a position that holds nothing."""
    d = dict.fromkeys(KEYS[:22], 0)
    for k in KEYS[:22]:
        if "price" in k or "profit" in k:
            d[k] = NAN
        elif "margin" in k:
            d[k] = 0.0
    d.update(margin_rate_long=rate, margin_rate_short=rate, margin_volume_long=volume_rates,
             margin_volume_short=volume_rates, instrument_id=instrument, exchange_id=exchange,
             InstrumentID=instrument, ExchangeID=exchange, ins_class=cls, strike_price=strike)
    d.update({k: float(v) for k, v in commission.items()})
    return d


FEES = dict(OpenRatioByMoney=0, OpenRatioByVolume=1.5, CloseRatioByMoney=0, CloseRatioByVolume=1.5,
            CloseTodayRatioByMoney=0, CloseTodayRatioByVolume=1.5)


@pytest.mark.parametrize("instrument, expected", [
    ("rb2610", flat("rb2610", "SHFE", "FUTURE", NAN, 0.12, 0.0,
                    dict(FEES, OpenRatioByVolume=2.5, CloseRatioByVolume=2.5,
                         CloseTodayRatioByVolume=2.5))),
    # A margin ratio of 0: the instrument's own ratios (none) and nothing per contract.
    ("free", flat("free", "CFFEX", "FUTURE", NAN, 0.0, 0.0, dict.fromkeys(FEES, 0))),
    # A spread takes leg one's exchange, class and symbol rates, never its own.
    ("SP m2609&m2611", flat("SP m2609&m2611", "DCE", "FUTURE", NAN, 0.1, 0.0, FEES)),
    ("m2609&m2611", flat("m2609&m2611", "DCE", "FUTURE", NAN, 0.1, 0.0, FEES)),
    # An option: no margin ratio, its own eight commission ratios.
    ("call", flat("call", "SHFE", "CALL", 3000.0, 0.0, 0.0, RATIOS)),
    ("bare", flat("bare", "SHFE", "PUT", 2800.0, 0.0, 0.0, dict.fromkeys(RATIOS, 0))),
])
def test_position_records(api, instrument, expected):
    stored = instrument in INSTRUMENTS
    built = api._get_position(instrument)
    assert typed(built) == typed(expected)
    # _get_position builds without storing; get_position stores what it builds, once.
    assert (instrument in api._Position) == stored
    got = api.get_position(instrument, block=False, _ctp="anything")
    assert typed(got) == typed(expected)
    if not stored:
        assert list(api._Position) == list(INSTRUMENTS) + [instrument]
    assert typed(api.get_position(instrument)) == typed(expected)
    assert typed(api.get_position_ctp(instrument)) == typed(expected)
    for ctp in (None, 1):
        answer = api.run.request("get_position", InstrumentID=instrument, _ctp=ctp)
        assert typed(answer) == typed(expected)


@pytest.mark.parametrize("options_type, cls", [
    ("1", "CALL"), (1, "CALL"), ("2", "PUT"), (2, "PUT"), ("", "FUTURE"), ("0", "FUTURE")])
def test_class_and_strike_follow_the_options_type(run, options_type, cls):
    instruments = {"o": dict(OPTION, OptionsType=options_type, StrikePrice=2500.0, **RATIOS)}
    p = run(Engine([], instruments=instruments)).api.get_position("o")
    assert p["ins_class"] == cls
    assert repr(p["strike_price"]) == ("nan" if cls == "FUTURE" else "2500.0")
    # An option's record ends with its two exercise ratios.
    assert list(p) == KEYS + (["StrikeRatioByMoney", "StrikeRatioByVolume"] if cls != "FUTURE"
                              else [])


def test_the_whole_book_and_what_cannot_be_built(api):
    book = api.get_position()
    assert list(book) == list(INSTRUMENTS)
    assert repr(book) == repr(api.get_position(None)) == repr(api._Position)
    assert typed(api.run.request("get_position", InstrumentID="", _ctp=None)["rb2610"]) == \
        typed(book["rb2610"])
    for bad, error in [("SP m2609&nope", KeyError), ("nope", KeyError),
                       ("SP m2609&m2611&rb2610", ValueError)]:
        with pytest.raises(error):
            api.get_position(bad)
        assert api.get_position_ctp(bad) is None
        assert api.run.request("get_position", InstrumentID=bad, _ctp=True) is None
        assert f" -查询合约{bad}持仓超时,请检查网络\n" in log_text(api)
        failed = api.run.request("get_position", InstrumentID=bad, _ctp=None)
        assert isinstance(failed, str) and "请求未执行" in failed
    assert list(api._Position) == list(INSTRUMENTS)


# ---- frozen amounts and the margin of the positions


def test_nothing_is_frozen_in_a_backtest(api):
    zeros = dict(short_frozen_today=0, long_frozen_today=0, short_frozen_his=0, long_frozen_his=0)
    first = api.get_frozen_pos("rb2610")
    assert typed(first) == typed(zeros) and list(first) == list(zeros)
    first["long_frozen_today"] = 3
    assert typed(api.get_frozen_pos("")) == typed(zeros)
    assert typed(api.run.request("get_frozen_pos", InstrumentID="nope")) == typed(zeros)
    for name in ("get_frozen_margin", "get_frozen_commission"):
        for args in [(), ("rb2610",), ("", True), ("nope", False)]:
            assert repr(getattr(api, name)(*args)) == "0.0"
    assert repr(api.run.request("get_frozen_margin", InstrumentID="rb2610")) == "0.0"


@pytest.mark.parametrize("margins", [
    [1200.0, 800.5], [0.0, 0.0], [0.1] * 10, [1e16, 1.0, -1e16], [3.0, NAN], []])
def test_position_margin_is_pythons_sum(api, margins):
    api._Position = {f"i{k}": {"InstrumentID": f"i{k}", "margin": m}
                     for k, m in enumerate(margins)}
    got = api.get_pos_margin()
    assert repr(got) == repr(sum(margins))
    assert type(got) is type(sum(margins))


# ---- trade commission


def trade(number, instrument, direction, offset, volume, price, exchange, moment):
    return {"InstrumentID": instrument, "ExchangeID": exchange, "Direction": direction,
            "OffsetFlag": offset, "Volume": volume, "Price": price, "TradeID": str(number),
            "TradeDate": "20260105", "TradeTime": moment, "OrderSysID": str(number),
            "trade_id": f"{exchange}_{number}"}


def worked(close_flag="1"):
    """An opening trade of 2 at 500, a close today of 1 at 510, a close of 1 at 520."""
    return [trade(1, "shfe_opt", "0", "0", 2, 500.0, "SHFE", "09:00:01"),
            trade(2, "shfe_opt", "1", "3", 1, 510.0, "SHFE", "09:00:02"),
            trade(3, "shfe_opt", "1", close_flag, 1, 520.0, "SHFE", "09:00:03")]


@pytest.mark.parametrize("InstrumentID, TradeID, close_flag, expected", [
    ("shfe_opt", "", "1", 3.05),   # 1.0 + 1.53 + 0.52
    ("", "", "1", 3.05),
    ("shfe_opt", "2", "1", 1.53),  # the close today alone
    ("shfe_opt", "1", "1", 1.0),   # the open alone
    ("shfe_opt", "3", "4", 0.52),  # close yesterday and force close: the close rates
    ("shfe_opt", "3", "2", 0.52),
    ("shfe_opt", "3", "3", 1.56),  # only close today takes the close-today rates
    ("", "2", "1", 0.0),           # a TradeID alone selects nothing
    ("shfe_opt", "9", "1", 0.0),
    ("rb2610", "", "1", 0.0),
])
def test_trade_commission_on_shfe(api, InstrumentID, TradeID, close_flag, expected):
    assert api.get_trade_commission() == 0.0
    api._TradeDict = {t["trade_id"]: t for t in worked(close_flag)}
    assert api.get_trade_commission(InstrumentID, TradeID) == expected
    answer = api.run.request("get_trade_commission", InstrumentID=InstrumentID, TradeID=TradeID)
    assert answer == expected


def test_trade_commission_off_shfe_splits_closes_and_rounds_half_even(api):
    # Buy opens 5, sell closes 3 (all today: 9.0), sell closes 4 (2 today, 2 earlier: 8.0).
    trades = [trade(1, "dce_opt", "0", "0", 5, 10.0, "DCE", "09:00:01"),
              trade(2, "dce_opt", "1", "1", 3, 10.0, "DCE", "09:00:02"),
              trade(3, "dce_opt", "1", "1", 4, 10.0, "DCE", "09:00:03"),
              # A fee of 0.125 per contract: 0.125 and 0.375 round half to even.
              trade(4, "half", "0", "0", 1, 10.0, "SHFE", "09:00:04"),
              trade(5, "half", "1", "3", 2, 10.0, "SHFE", "09:00:05")]
    api._TradeDict = {t["trade_id"]: t for t in trades}
    assert [api.get_trade_commission("dce_opt", t) for t in ("", "2", "3", "1")] == \
        [17.0, 9.0, 8.0, 0.0]
    assert (api.get_trade_commission("half", "4"), api.get_trade_commission("half")) == \
        (round(0.125, 2), round(0.375, 2)) == (0.12, 0.38)
    assert api.get_trade_commission() == round(17.0 + 0.375, 2)


R = dict(OpenRatioByMoney=0.0, OpenRatioByVolume=0.0, CloseRatioByMoney=0.0,
         CloseRatioByVolume=1.0, CloseTodayRatioByMoney=0.0, CloseTodayRatioByVolume=3.0)


def side(*steps, times=None):
    """Trades of one instrument in time order: (direction, offset, volume[, TradeID])."""
    out = {}
    for i, (direction, offset, volume, *number) in enumerate(steps):
        number = number[0] if number else str(i + 1)
        moment = times[i] if times else f"09:00:0{i}"
        out[f"k{i}"] = trade(number, "x", direction, offset, volume, 4000.0, "DCE", moment)
        out[f"k{i}"]["TradeID"] = number
    return out


OPEN5_CLOSE3_CLOSE4 = side(("0", "0", 5), ("1", "1", 3), ("1", "1", 4))


@pytest.mark.parametrize("trades, direction, TradeID, rates, expected", [
    (OPEN5_CLOSE3_CLOSE4, "0", "", R, 17.0),
    (OPEN5_CLOSE3_CLOSE4, "0", "3", R, 8.0),
    (OPEN5_CLOSE3_CLOSE4, "0", "2", R, 9.0),
    (OPEN5_CLOSE3_CLOSE4, "0", "1", R, 0.0),   # an opening trade
    (OPEN5_CLOSE3_CLOSE4, "0", "7", R, 0.0),   # not in the set
    (OPEN5_CLOSE3_CLOSE4, "1", "", R, 0.0),    # the short side holds none of them
    (side(("1", "1", 5), ("0", "0", 3), ("1", "1", 2)), "0", "", R, 7.0),
    (side(("0", "0", 2), ("1", "1", 2), ("1", "1", 1)), "0", "", R, 7.0),
    (side(("1", "0", 2), ("0", "0", 4), ("0", "1", 3)), "1", "", R, 7.0),
    (side(("0", "0", 1), ("1", "4", 1)), "0", "", R, 3.0),   # the close's flag is not read
    (side(("0", "0", 1), ("0", "0", 2)), "0", "", R, 0.0),
    # Equal moments go by their numeric TradeID.
    (side(("0", "0", 1, "5"), ("1", "1", 1, "4"), times=["09:00:00"] * 2), "0", "", R, 1.0),
    (side(("0", "0", 1, "4"), ("1", "1", 1, "5"), times=["09:00:00"] * 2), "0", "", R, 3.0),
    (side(("0", "0", 1), ("1", "1", 1)), "0", "",
     dict(R, CloseTodayRatioByMoney=0.0001, CloseTodayRatioByVolume=0.0), 4.0),
])
def test_close_today_split_of_one_side(api, trades, direction, TradeID, rates, expected):
    got = api._calculate_trade_commission(trades, direction, "0", TradeID, 10, rates)
    assert got == expected


def without(*keys):
    return {k: v for k, v in R.items() if k not in keys}


@pytest.mark.parametrize("TradeID, rates, missing", [
    # The first close is all today's, the second partly earlier: each needs its own keys.
    ("", without("CloseTodayRatioByVolume"), "CloseTodayRatioByVolume"),
    ("", without("CloseRatioByMoney", "CloseRatioByVolume"), "CloseRatioByMoney"),
    ("2", without("CloseTodayRatioByMoney"), "CloseTodayRatioByMoney"),
    ("1", without("CloseRatioByVolume"), "CloseRatioByVolume"),  # an open: every close charged
    # Keys no charged close needs are never read.
    ("2", without("CloseRatioByMoney", "CloseRatioByVolume"), None),
    ("7", without("CloseTodayRatioByVolume"), None),
])
def test_a_rate_record_without_a_key_a_close_needs_raises_keyerror(api, TradeID, rates, missing):
    calc = api._calculate_trade_commission
    if missing is None:
        assert calc(OPEN5_CLOSE3_CLOSE4, "0", "0", TradeID, 10, rates) == \
            calc(OPEN5_CLOSE3_CLOSE4, "0", "0", TradeID, 10, R)
        return
    with pytest.raises(KeyError, match=missing):
        calc(OPEN5_CLOSE3_CLOSE4, "0", "0", TradeID, 10, rates)


def test_a_trade_of_an_instrument_without_a_record_raises_keyerror(api):
    api._TradeDict = {t["trade_id"]: t for t in worked() + [
        trade(9, "gone", "0", "0", 1, 10.0, "DCE", "09:00:09")]}
    with pytest.raises(KeyError, match="gone"):
        api.get_trade_commission()
    with pytest.raises(KeyError, match="gone"):
        api.get_trade_commission("gone")
    assert api.get_trade_commission("shfe_opt") == 3.05
    assert "请求未执行:gone" in api.run.request("get_trade_commission", InstrumentID="gone",
                                           TradeID="")


def test_commission_of_the_backtest_own_fills(run):
    rows = [[row("m2609", T0 + timedelta(seconds=i), 3000.0 + i) for i in range(3)]]
    r = run(Engine(rows, instruments=INSTRUMENTS))
    steps = iter([("Buy", "Open", 2), ("Sell", "Close", 1), ("Sell", "CloseToday", 1)])

    def trade_once(quote):
        direction, offset, volume = next(steps)
        request = order(quote, direction, offset, volume)
        request["ExchangeID"] = "DCE"
        assert isinstance(r.request("insert_order", **request), dict)

    r.quotes(trade_once)
    # 4 contracts at 1.5 each, whatever their offsets, as the fills charged them.
    assert r.api.get_trade_commission("m2609") == 6.0 == r.api.get_account()["Commission"]
    assert r.request("get_trade_commission", InstrumentID="", TradeID="") == 6.0


# ---- combinations


def test_combination_positions(run):
    sub = linkwell.ThreadChan()
    r = run(Engine([], instruments=INSTRUMENTS), subscribe=sub)
    api = r.api
    seeded = api.get_position()
    expected = flat("SP m2609&m2611", "DCE", "FUTURE", NAN, 0.1, 0.0, FEES)
    # Refused: no id, and ids that are no listed combination.
    assert api.get_comb_position("") == {} and api.get_comb_position(None) == {}
    assert log_text(api) == ""
    for refused in ("nope", "rb2610", "m2609&m2611"):
        assert api.get_comb_position(refused) == {}
        assert log_text(api).count(f" -不支持的合约持仓{refused}\n") == 1
    assert r.request("get_comb_position", CombInstrumentID="nope", best_price=True) == {}
    assert sub.empty()
    # A listed combination: its legs asked of the market-data side, the flat record built.
    for best_price in (True, False):
        assert typed(api.get_comb_position("SP m2609&m2611", best_price)) == typed(expected)
        assert sub.get_nowait() == {"Subscribe": ["SP m2609&m2611", "m2609", "m2611"]}
    assert typed(api._get__comb_position("SP m2609&m2611", best_price=False)) == typed(expected)
    answer = r.request("get_comb_position", CombInstrumentID="SP m2609&m2611", best_price=False)
    assert typed(answer) == typed(expected)
    sub.get_nowait()
    # An option class: its own strike and option rates.
    option = api.get_comb_position("SPC m2609&m2611", block=False)
    assert typed(option) == typed(flat("SPC m2609&m2611", "DCE", "CALL", 100.0, 0.0, 0.0, RATIOS))
    sub.get_nowait()
    # A listed combination without two legs fails before anything is asked.
    with pytest.raises(ValueError):
        api.get_comb_position("SP broken")
    assert "请求未执行" in r.request("get_comb_position", CombInstrumentID="SP broken",
                                    best_price=True)
    assert sub.empty()
    assert typed(api.get_position()["SP m2609&m2611"]) == typed(seeded["SP m2609&m2611"])


def test_combination_positions_without_a_subscription_channel(api):
    expected = flat("SP m2609&m2611", "DCE", "FUTURE", NAN, 0.1, 0.0, FEES)
    assert typed(api.get_comb_position("SP m2609&m2611")) == typed(expected)


# ---- the detail table


def test_the_detail_table_has_its_columns_and_revalues(api, capsys):
    table = api._PositionDetailData
    assert table.height == 0
    needed = {"InstrumentID": pl.String, "OpenPrice": pl.Float64, "LastSettlementPrice": pl.Float64,
              "Volume": pl.Int64, "OpenDate": pl.String, "Direction": pl.String,
              "PositionProfitByDate": pl.Float64, "PositionProfitByTrade": pl.Float64}
    assert {k: table.schema[k] for k in needed} == needed
    # Nothing to revalue: a table without rows leaves the funds' profits as they are (the
    # backtest's own marking keeps them), and the line shows them.
    api._AccountDict = dict(api._AccountDict, PositionProfit=5.0, float_profit=6.0)
    assert api._calculate_positiondetail(
        {"InstrumentID": "rb2610"}, 10, 3500.0, pl.col("Volume") > 0,
        pl.col("OpenDate") == "20260105", pl.col("Direction") == "0") is None
    funds = api.get_account()
    assert (funds["PositionProfit"], funds["float_profit"]) == (5.0, 6.0)
    # The replay, which has no quotes, may print its closing line meanwhile.
    line, = [line for line in capsys.readouterr().out.splitlines(keepends=True)
             if line.startswith("_calculate_positiondetail")]
    label, seconds, *_instrument, by_date, by_trade = line.split(" ")
    assert label == "_calculate_positiondetail耗时2:" and float(seconds) >= 0.0
    assert (by_date, by_trade) == ("5.0", "6.0\n")


DETAILS = pl.DataFrame({
    "InstrumentID": ["rb2610", "m2609", "rb2610"], "TradeID": ["1", "2", "3"],
    "Direction": ["0", "0", "1"], "OpenDate": ["20260105", "20260102", "20260102"],
    "Volume": [2, 3, 1], "OpenPrice": [3500.0, 3000.0, 3510.0],
    "LastSettlementPrice": [3490.0, 2990.0, 3505.0],
    "PositionProfitByDate": [0.0, 30.0, 0.0], "PositionProfitByTrade": [0.0, 40.0, 0.0]})


def test_a_detail_table_handed_in_is_the_one_revalued(api, capsys):
    api._PositionDetailData = DETAILS
    table = api._PositionDetailData
    assert table.select(DETAILS.columns).equals(DETAILS)
    api._calculate_positiondetail({"InstrumentID": "rb2610"}, 10, 3520.0, pl.col("Volume") > 0,
                                  pl.col("OpenDate") == "20260105", pl.col("Direction") == "0")
    after = api._PositionDetailData
    # rb2610's rows marked at 3520 and put after the others: long 2 lots opened today at 3500,
    # short 1 lot from 3510 (settled at 3505 the day before).
    profits = [(r["InstrumentID"], r["TradeID"], r["PositionProfitByDate"],
                r["PositionProfitByTrade"]) for r in after.iter_rows(named=True)]
    assert profits == [("m2609", "2", 30.0, 40.0), ("rb2610", "1", 400.0, 400.0),
                       ("rb2610", "3", -150.0, -100.0)]
    funds = api.get_account()
    assert (funds["PositionProfit"], funds["float_profit"]) == (280.0, 340.0)
    assert "_calculate_positiondetail耗时2:" in capsys.readouterr().out


@pytest.mark.parametrize("value", [DETAILS.lazy(), DETAILS.to_dicts(), None])
def test_the_detail_table_takes_a_polars_table_only(api, value):
    api._PositionDetailData = DETAILS
    with pytest.raises(TypeError, match="_PositionDetailData takes a polars DataFrame"):
        api._PositionDetailData = value
    assert api._PositionDetailData.select(DETAILS.columns).equals(DETAILS)
    assert "_PositionDetailData" not in vars(api)

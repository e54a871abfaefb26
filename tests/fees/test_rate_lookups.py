"""The rate caches against the paper front: a hit sends nothing, a miss with block false answers
zeros and sends nothing, a miss with block true asks once and caches the answer, the front's word
that it has no rates is cached as zeros, and any other failure is answered with zeros and asked
again next time. Concurrent lookups each get their own answer, and none holds data_lock while it
waits."""

import threading

import polars as pl
import pytest

from live_session import log_text, wait_for

COMMISSION = dict(OpenRatioByMoney=0.0001, OpenRatioByVolume=1.0, CloseRatioByMoney=0.0002,
                  CloseRatioByVolume=2.0, CloseTodayRatioByMoney=0.0003,
                  CloseTodayRatioByVolume=3.0)
MARGIN = dict(LongMarginRatioByMoney=0.12, ShortMarginRatioByMoney=0.13,
              LongMarginRatioByVolume=10.0, ShortMarginRatioByVolume=11.0)
STRIKE = dict(StrikeRatioByMoney=0.0005, StrikeRatioByVolume=5.0)
COST = dict(FixedMargin=800.0, MiniMargin=600.0, Royalty=125.0, ExchFixedMargin=700.0,
            ExchMiniMargin=500.0)
ZEROS_OF_MARGIN = dict.fromkeys(MARGIN, 0)
OPTION_MARGIN_ZEROS = dict(ZEROS_OF_MARGIN, LongMarginRatio=0, ShortMarginRatio=0)


class Kind:
    def __init__(self, name, query, id, load, answered, zeros, words):
        self.name, self.query, self.id = name, query, id
        self.load, self.answered, self.zeros, self.words = load, answered, zeros, words

    def __call__(self, api, block, **kw):
        return getattr(api, self.name)(self.id, block=block, **kw) \
            if self.name != "get_option_marginrate" \
            else api.get_option_marginrate(self.id, 12.5, block=block, **kw)

    def __repr__(self):
        return self.name


KINDS = [
    Kind("get_symbol_commission", "ReqQryInstrumentCommissionRate", "rb2601",
         lambda ex: ex.load_commission_rates([dict(InstrumentID="rb", **COMMISSION)]),
         COMMISSION, dict.fromkeys(COMMISSION, 0), "查询合约rb2601手续费率"),
    Kind("get_symbol_marginrate", "ReqQryInstrumentMarginRate", "rb2601",
         lambda ex: ex.load_margin_rates([dict(InstrumentID="rb2601", **MARGIN)]),
         dict(MARGIN, LongMarginRatio=0.1, ShortMarginRatio=0.11),
         dict(ZEROS_OF_MARGIN, LongMarginRatio=0.1, ShortMarginRatio=0.11),
         "查询合约rb2601保证金率"),
    Kind("get_option_commission", "ReqQryOptionInstrCommRate", "m2601-C-3000",
         lambda ex: ex.load_option_commission_rates(
             [dict(InstrumentID="m2601-C-3000", **COMMISSION, **STRIKE)]),
         dict(COMMISSION, **STRIKE), dict.fromkeys(list(COMMISSION) + list(STRIKE), 0),
         "查询期权m2601-C-3000手续费"),
    Kind("get_option_marginrate", "ReqQryOptionInstrTradeCost", "m2601-C-3000",
         lambda ex: ex.load_option_trade_costs([dict(InstrumentID="m_o", **COST)]),
         dict(COST, **OPTION_MARGIN_ZEROS), dict(dict.fromkeys(COST, 0), **OPTION_MARGIN_ZEROS),
         "查询期权m2601-C-3000保证金"),
]


def asked(api, kind):
    """How many queries of the kind were sent for its instrument."""
    return sum(1 for r in api._ReqID.values()
               if r["reqfuncname"] == kind.query and r.get("InstrumentID") == kind.id)


def exact(result):
    """The result with each value's type, so 0 and 0.0 are told apart."""
    return {k: (type(v), v) for k, v in result.items()}


@pytest.mark.parametrize("kind", KINDS, ids=repr)
def test_miss_without_block_answers_zeros_then_a_blocking_miss_asks_once_and_caches(
        api, exchange, kind):
    kind.load(exchange)
    assert exact(kind(api, False)) == exact(kind.zeros)
    assert asked(api, kind) == 0
    got = kind(api, True)
    assert list(got) == list(kind.answered) and got == kind.answered
    assert asked(api, kind) == 1
    got["OpenRatioByMoney" if "OpenRatioByMoney" in got else "LongMarginRatioByMoney"] = 99
    assert kind(api, True) == kind.answered  # from the record: a hit, nothing sent
    assert kind(api, False) == kind.answered
    assert asked(api, kind) == 1


@pytest.mark.parametrize("kind", KINDS, ids=repr)
def test_the_fronts_empty_answer_is_cached_as_zeros(api, kind):
    assert kind(api, True) == kind.zeros
    assert asked(api, kind) == 1
    assert wait_for(lambda: log_text(api).count(kind.words + "超时或其他错误,请检查网络") == 1)
    assert kind(api, True) == kind.zeros
    assert asked(api, kind) == 1


@pytest.mark.parametrize("kind", KINDS, ids=repr)
@pytest.mark.parametrize("failure", ["refused", "no answer"])
def test_a_failure_answers_zeros_and_is_asked_again(api, exchange, short_settings, kind,
                                                    failure):
    kind.load(exchange)
    answered = short_settings.query_answer_timeout
    if failure == "refused":
        exchange.set_return_code(kind.query, -2)
    else:
        exchange.withhold_answer(kind.query)
        short_settings.query_answer_timeout = 0.5
    assert kind(api, True) == kind.zeros
    short_settings.query_answer_timeout = answered
    assert wait_for(lambda: kind.words + "超时或其他错误,请检查网络" in log_text(api))
    assert kind(api, False) == kind.zeros  # nothing was cached
    assert kind(api, True) == kind.answered
    assert asked(api, kind) == 2


def test_rates_filed_under_the_product_serve_its_other_instruments(api, exchange):
    KINDS[0].load(exchange)  # kept under the product "rb"
    assert api.get_symbol_commission("rb2601") == COMMISSION
    assert api.get_symbol_commission("rb2605", False) == COMMISSION
    assert len([r for r in api._ReqID.values()
                if r["reqfuncname"] == "ReqQryInstrumentCommissionRate"]) == 2  # 1 at start-up


def test_the_caches_are_independent_and_keep_the_instruments_own_ratios(api, exchange):
    KINDS[0].load(exchange)
    assert api.get_symbol_commission("m2601") == dict.fromkeys(COMMISSION, 0)  # nothing for m
    for kind in KINDS[2:]:
        kind.load(exchange)
        kind(api, True)
    option = api._ProductPropertyDict["m2601-C-3000"]
    # The trade cost fills its five figures only: the option keeps its own margin ratios.
    assert (option["LongMarginRatio"], option["ShortMarginRatio"]) == (0.2, 0.2)
    assert {k: option[k] for k in COST} == COST
    assert "LongMarginRatioByMoney" not in option
    # Another price, underlying price or hedge flag is served from the cache.
    assert api.get_option_marginrate("m2601-C-3000", 99.0, 3000.0, "2") == KINDS[3].answered
    assert asked(api, KINDS[3]) == 1


def test_an_option_with_futures_commission_rates_answers_zero_exercise_rates(api, exchange):
    exchange.load_commission_rates([dict(InstrumentID="m_o", **COMMISSION)])
    assert api.get_symbol_commission("m2601-C-3000") == COMMISSION
    assert api.get_option_commission("m2601-C-3000") == dict(COMMISSION, **dict.fromkeys(STRIKE, 0))
    assert asked(api, KINDS[2]) == 0


def test_an_instrument_the_book_does_not_hold_gets_zeros_without_a_query(api):
    before = len(api._ReqID)
    assert api.get_symbol_commission("xx9999") == dict.fromkeys(COMMISSION, 0)
    assert api.get_symbol_marginrate() == dict(ZEROS_OF_MARGIN, LongMarginRatio=0.0,
                                               ShortMarginRatio=0.0)
    assert len(api._ReqID) == before


def test_concurrent_lookups_each_get_their_own_answer(api, exchange):
    rb = dict(COMMISSION, OpenRatioByVolume=7.0)
    m = dict(COMMISSION, OpenRatioByVolume=8.0)
    exchange.load_commission_rates([dict(InstrumentID="rb", **rb), dict(InstrumentID="m", **m)])
    exchange.delay_answer("ReqQryInstrumentCommissionRate", 0.2)
    got = {}
    threads = [threading.Thread(target=lambda i=i: got.update({i: api.get_symbol_commission(i)}))
               for i in ("rb2601", "m2601")]
    for t in threads:
        t.start()
    for t in threads:
        t.join(10.0)
    assert got == {"rb2601": rb, "m2601": m}


def test_a_waiting_lookup_holds_no_lock(api, exchange):
    KINDS[1].load(exchange)
    exchange.withhold_answer("ReqQryInstrumentMarginRate")
    waiting = threading.Thread(target=api.get_symbol_marginrate, args=("rb2601",))
    waiting.start()
    assert wait_for(lambda: asked(api, KINDS[1]) == 1)
    assert wait_for(lambda: any(r.get("on_road") for r in api._ReqID.values()))
    # The books can be read, which takes data_lock, while the lookup still waits.
    assert "rb2601" in api._ProductPropertyDict
    assert waiting.is_alive()
    exchange.release_answers("ReqQryInstrumentMarginRate")
    waiting.join(5.0)

"""Text a caller hands in that UTF-8 cannot carry (a lone surrogate), or a value of the wrong kind
where text or a number is read: refused with words that name the parameter, or, where an
operation gives any text a meaning (a lookup of an id that is not held), answered as for such an
id."""

import polars as pl
import pytest

from velmora import linkwell
from velmora.demo import account

from live_session import USER

BAD = "rb\ud800"
NAMED = r"rb\ud800"  # as the words show it


def refused(kind, words):
    return kind, words


def cannot_carry(name):
    return refused(ValueError, f"{name} holds text UTF-8 cannot carry: {NAMED}")


def not_text(name, value):
    return refused(ValueError, f"{name}: text expected, got {value!r}")


CHAIN = pl.DataFrame({"InstrumentID": ["m2601-C-2900", "m2601-C-3100"], "OptionsType": ["1", "1"],
                      "StrikePrice": ["2900", "3100"], "expire_rest_days": [30, 30],
                      "ExpireDate": ["20260107", "20260107"]})

TIMES = pl.DataFrame({"TradeDate": ["20261212", "20261211"], "TradeTime": ["09:00:00", "21:00:00"]})

REFUSALS = [
    ("get_symbol_info", lambda api: api.get_symbol_info(BAD), cannot_carry("InstrumentID")),
    ("get_symbol_info list", lambda api: api.get_symbol_info(["m2601", BAD]),
     cannot_carry("InstrumentID")),
    ("get_symbol_info table", lambda api: api.get_symbol_info(BAD, False),
     cannot_carry("InstrumentID")),
    ("get_symbol_info number", lambda api: api.get_symbol_info(5),
     refused(TypeError, "InstrumentID must be text or a list of texts")),
    ("get_symbols_info", lambda api: api.get_symbols_info(BAD), cannot_carry("ProductID")),
    ("get_symbols_info list", lambda api: api.get_symbols_info(["m", BAD]),
     cannot_carry("ProductID")),
    ("get_symbols_info exchange", lambda api: api.get_symbols_info(ExchangeID=BAD),
     cannot_carry("ExchangeID")),
    ("get_symbols_info kind", lambda api: api.get_symbols_info("m", OptionsType=BAD),
     cannot_carry("OptionsType")),
    ("get_symbols_info days", lambda api: api.get_symbols_info(min_expire_rest_days="3"),
     refused(TypeError, "field 'min_expire_rest_days': expected int, got str")),
    ("get_symbols_info most days", lambda api: api.get_symbols_info(max_expire_rest_days=BAD),
     cannot_carry("max_expire_rest_days")),
    ("qry_symbol_comb_uncomb", lambda api: api.qry_symbol_comb_uncomb(BAD),
     cannot_carry("ExchangeID")),
    ("qry_symbol_comb_uncomb list", lambda api: api.qry_symbol_comb_uncomb(["DCE", BAD]),
     cannot_carry("ExchangeID")),
    ("qry_symbol_comb_uncomb number", lambda api: api.qry_symbol_comb_uncomb(5),
     refused(TypeError, "ExchangeID must be text or a list of texts")),
    ("sendreq", lambda api: api.sendreq(BAD, {}), cannot_carry("reqfuncname")),
    ("sendreq number", lambda api: api.sendreq(5, {}),
     refused(TypeError, "reqfuncname must be text")),
    # No request name holds a NUL: not passed over as a name not served.
    ("sendreq nul", lambda api: api.sendreq("ReqQryInstrument\0x", {}),
     refused(ValueError, "reqfuncname holds a NUL character, which no request name has: "
                         "'ReqQryInstrument\\x00x'")),
    ("sendreq key", lambda api: api.sendreq("ReqQryInstrument", {BAD: "m2601"}),
     refused(ValueError, f"kw holds a key UTF-8 cannot carry: {NAMED}")),
    ("sendreq bytes id", lambda api: api.sendreq("ReqQryInstrument", {"InstrumentID": b"rb2601"}),
     refused(ValueError, "InstrumentID: text expected, got b'rb2601'")),
    ("get_market_data", lambda api: api.get_market_data({"InstrumentID": BAD}),
     cannot_carry("InstrumentID")),
    ("get_quote", lambda api: api.get_quote({"InstrumentID": BAD}), cannot_carry("InstrumentID")),
    ("sort_by_datetime date", lambda api: api.sort_by_datetime(TIMES, BAD, "TradeTime"),
     cannot_carry("date_col")),
    ("sort_by_datetime time", lambda api: api.sort_by_datetime(TIMES, "TradeDate", BAD),
     cannot_carry("time_col")),
    ("sort_by_date", lambda api: api.sort_by_date(TIMES, BAD), cannot_carry("date_col")),
    ("enable_reqtime", lambda api: linkwell.ThreadChan().enable_reqtime({"reqfunc": BAD}),
     cannot_carry("reqfunc")),
    ("add_reqtime", lambda api: linkwell.ThreadChan().add_reqtime({"reqfunc": BAD}),
     cannot_carry("reqfunc")),
    ("get_option", lambda api: api.get_option(3000.0, 1, CHAIN),
     refused(TypeError, "group_option's StrikePrice must hold numbers")),
    ("get_symbol_option", lambda api: api.get_symbol_option(BAD, "1"),
     cannot_carry("UnderlyingInstrID")),
    ("get_position", lambda api: api.get_position(BAD), cannot_carry("InstrumentID")),
    ("get_comb_position", lambda api: api.get_comb_position(BAD),
     cannot_carry("CombInstrumentID")),
    ("get_symbol_marginrate", lambda api: api.get_symbol_marginrate(BAD),
     cannot_carry("InstrumentID")),
    ("get_frozen_pos", lambda api: api.get_frozen_pos(BAD), cannot_carry("InstrumentID")),
]

# An instrument id with a NUL in it: the front's field would end there, at another id.
NUL_ID = "m2601\0x"


def holds_a_nul(name):
    return refused(ValueError, f"{name} holds a NUL character, which no instrument id has: "
                               f"{NUL_ID!r}")


NULS = [
    ("get_symbol_info", lambda api: api.get_symbol_info(NUL_ID), holds_a_nul("InstrumentID")),
    ("get_symbol_info list", lambda api: api.get_symbol_info(["m2601", NUL_ID]),
     holds_a_nul("InstrumentID")),
    ("get_position", lambda api: api.get_position(NUL_ID), holds_a_nul("InstrumentID")),
    ("get_comb_position", lambda api: api.get_comb_position(NUL_ID),
     holds_a_nul("CombInstrumentID")),
    ("get_symbol_marginrate", lambda api: api.get_symbol_marginrate(NUL_ID),
     holds_a_nul("InstrumentID")),
    ("get_market_data", lambda api: api.get_market_data({"InstrumentID": NUL_ID}),
     holds_a_nul("InstrumentID")),
    ("sendreq", lambda api: api.sendreq("ReqQryInstrument", {"InstrumentID": NUL_ID}),
     holds_a_nul("InstrumentID")),
    ("sendreq market data", lambda api: api.sendreq("ReqQryDepthMarketData",
                                                   {"InstrumentID": NUL_ID}),
     holds_a_nul("InstrumentID")),
    ("qry_comb_leg", lambda api: api.qry_comb_leg({"LegInstrumentID": NUL_ID}),
     holds_a_nul("LegInstrumentID")),
]


# A request sent with sendreq whose text UTF-8 cannot carry, in a value or within one, would go
# to the front escaped: another instrument, another memo. Refused naming the value's key, before
# the request is numbered: the caller's dict stays as it was.
ORDER = dict(InstrumentID="rb2601", ExchangeID="SHFE", Direction="Buy", Offset="Open", Volume=1,
             LimitPrice=3500.0, HedgeFlag="1", advanced=None, OrderMemo="")
UNSENT = [
    ("value", "ReqQryInstrument", {"InstrumentID": BAD}, cannot_carry("InstrumentID")),
    ("order memo", "ReqOrderInsert", dict(ORDER, OrderMemo=BAD), cannot_carry("OrderMemo")),
    ("nested key", "ReqQryInstrument", {"InstrumentID": "rb2601", "x": {BAD: 1}},
     refused(ValueError, f"x holds a key UTF-8 cannot carry: {NAMED}")),
    ("nested value", "ReqQryInstrument", {"InstrumentID": "rb2601", "x": [{"y": (1, BAD)}]},
     cannot_carry("x")),
    ("leg nul", "ReqQryCombLeg", {"LegInstrumentID": NUL_ID}, holds_a_nul("LegInstrumentID")),
    # An instrument id of another kind than text would go as its text form, "b'rb2601'".
    ("bytes id", "ReqQryTrade", {"InstrumentID": b"rb2601"}, not_text("InstrumentID", b"rb2601")),
    ("bytes leg", "ReqQryCombLeg", {"LegInstrumentID": b"rb2601"},
     not_text("LegInstrumentID", b"rb2601")),
    ("unread number id", "ReqQryInstrument", {"InstrumentID": 2601.0},
     not_text("InstrumentID", 2601.0)),
]


def test_a_sendreq_that_cannot_be_sent_as_given_is_refused_by_name(api):
    wrong = {}
    for name, reqfuncname, kw, want in UNSENT:
        given = dict(kw)
        got = outcome(lambda: api.sendreq(reqfuncname, kw))
        if (got, kw) != (want, given):
            wrong[name] = (got, kw)
    assert not wrong


# The operations that send the caller's request dict to the front refuse it as sendreq refuses
# its like, called directly and on the request channel: nothing is sent, the dict stays as it was.
COMB = dict(ExchangeID="DCE", Volume=1, Direction="Buy", CombDirection="Comb", HedgeFlag="1")
SENT_AS_GIVEN = [
    ("qry_comb_leg", {"LegInstrumentID": BAD}, cannot_carry("LegInstrumentID")),
    ("qry_comb_leg", {"LegInstrumentID": b"rb2601"}, not_text("LegInstrumentID", b"rb2601")),
    ("insert_comb_action", dict(COMB, InstrumentID=BAD), cannot_carry("InstrumentID")),
    ("insert_comb_action", dict(COMB, InstrumentID="SP m2601&m2605", x=[BAD]),
     cannot_carry("x")),
    ("get_market_data", {"InstrumentID": b"rb2601"}, not_text("InstrumentID", b"rb2601")),
    ("get_account_ctp", {"InstrumentID": BAD}, cannot_carry("InstrumentID")),
]


def test_a_request_an_operation_sends_as_given_is_refused_as_sendreq_refuses_it(api):
    n = api._nRequestID
    wrong = {}
    for op, kw, want in SENT_AS_GIVEN:
        given = dict(kw)
        got = outcome(lambda: getattr(api, op)(kw))
        if (got, kw) != (want, given):
            wrong[op, "direct", repr(given)] = (got, kw)
        api._Reqqueue.put(dict(kw, reqfuncname=op, ReqID=op))
        answer = api._Notify["ans_queue"].get(timeout=10.0)[op]
        kind, words = want
        if f" -请求未执行:{kind.__name__}: {words},参数:" not in str(answer):
            wrong[op, "channel", repr(given)] = answer
    assert not wrong
    assert api._nRequestID == n  # nothing numbered, nothing sent


def test_an_instrument_id_with_a_nul_is_refused_by_name(api):
    wrong = {name: (got, want) for name, call, want in NULS
             if (got := outcome(lambda: call(api))) != want}
    assert not wrong


def test_an_order_for_an_instrument_id_with_a_nul_is_refused_as_any_unfit_value(api):
    order = dict(InstrumentID=NUL_ID, ExchangeID="DCE", Direction="Buy", Offset="Open", Volume=1,
                 LimitPrice=3000.0, HedgeFlag="1", advanced=None, OrderMemo="",
                 avoid_self_trade=False)
    assert " -报单失败,输入参数不合法," in api.insert_order(order)


# Lookups answer an id UTF-8 cannot carry as they answer any id the books do not hold.
LOOKUPS = [
    ("get_id_order", lambda api, x: api.get_id_order("", x)),
    ("get_id_order instrument", lambda api, x: api.get_id_order(x, "")),
    ("get_id_order memo", lambda api, x: api.get_id_order("", "", x)),
    ("get_trade_of_order", lambda api, x: api.get_trade_of_order(x)),
    ("get_trade_of_order2", lambda api, x: api.get_trade_of_order2(x)),
    ("get_symbol_order", lambda api, x: api.get_symbol_order(x)),
    ("get_symbol_order2", lambda api, x: api.get_symbol_order2(x)),
    ("get_symbol_trade", lambda api, x: api.get_symbol_trade(x)),
    ("get_symbol_trade2", lambda api, x: api.get_symbol_trade2(x)),
    ("get_order_of_trade", lambda api, x: api.get_order_of_trade(x)),
]


@pytest.fixture
def api(session, exchange):
    account.load(exchange, USER)
    answers = linkwell.ThreadChan()
    api = session(Notify={"ans_queue": answers, "rtn_queue": linkwell.ThreadChan()})
    assert answers.get(timeout=20.0) is True
    return api


def outcome(call):
    try:
        return call()
    except Exception as e:  # noqa: BLE001 - the refusal is what is compared
        return type(e), str(e)


def test_text_that_cannot_be_carried_or_of_the_wrong_kind_is_refused_by_name(api):
    wrong = {name: (got, want) for name, call, want in REFUSALS
             if (got := outcome(lambda: call(api))) != want}
    assert not wrong


def test_lookups_answer_such_an_id_as_one_not_held(api):
    assert api.get_symbol_order() and api.get_symbol_trade()
    wrong = {name: (got, want) for name, call in LOOKUPS
             if (got := outcome(lambda: call(api, BAD))) != (want := call(api, "rb9999"))}
    assert not wrong

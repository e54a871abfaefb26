"""Option chains of an underlying by expiry, and the option a number of strike steps from the
strike nearest to the underlying price."""

import datetime

import polars as pl
import pytest

from quotes_helpers import Desk, option

NEAR, FAR = 10, 40


def chain_rows(kind, strikes, days=NEAR, underlying="cu2601", **kw):
    letter = "C" if kind == "1" else "P"
    return [option(f"{underlying}{letter}{s:g}", "SHFE", "cu_o", underlying, kind, float(s),
                   days=days, **kw) for s in strikes]


TABLE = (chain_rows("1", [30, 10, 20], days=FAR) + chain_rows("2", [20, 10], days=FAR)
         + chain_rows("1", [20, 10], days=NEAR) + chain_rows("2", [10], days=NEAR)
         + chain_rows("1", [99], days=NEAR, InstLifePhase="0"))
for row in TABLE[:5]:
    row["InstrumentID"] += "-far"


@pytest.fixture
def api(session, exchange):
    return Desk(session, exchange, instruments=TABLE).api


def test_chains_by_expiry_in_strike_order(api):
    near, far = api.get_symbol_option("cu2601", "CALL")
    assert near.columns[0] == "row_index" and near.columns[1:] == api._ProductPropertyData.columns
    assert near["row_index"].to_list() == [0, 1] and near.schema["row_index"] == pl.UInt32
    assert near["StrikePrice"].to_list() == [10.0, 20.0]    # the not started 99 is left out
    assert far["StrikePrice"].to_list() == [10.0, 20.0, 30.0]
    assert far["ExpireDate"][0] == datetime.date.today() + datetime.timedelta(days=FAR)
    (put_near, put_far) = api.get_symbol_option("cu2601", "PUT")
    assert put_near["OptionsType"].to_list() == ["2"] and put_far.height == 2
    # Any other kind, "call" in lower case too, gives both kinds together.
    both = api.get_symbol_option("cu2601", "call")
    assert [c.height for c in both] == [3, 5]
    assert api.get_symbol_option("rb2601", "CALL") == []


def chain(kind, strikes, **cols):
    n = len(strikes)
    return pl.DataFrame(dict({
        "row_index": list(range(n)), "InstrumentID": [f"o{s:g}" for s in strikes],
        "OptionsType": [kind] * n if isinstance(kind, str) else kind,
        "StrikePrice": [float(s) for s in strikes], "expire_rest_days": [10] * n,
        "ExpireDate": [datetime.date(2026, 12, 28)] * n}, **cols))


STRIKES = [10, 20, 30, 40, 50]


@pytest.mark.parametrize("kind, strikes, price, level, option, spread", [
    ("1", STRIKES, 27, 0, "o30", 10.0),        # nearest strike: 30 (3 against 7)
    ("1", STRIKES, 27, 1, "o20", 10.0),        # calls move into the money downwards
    ("1", STRIKES, 27, 3, None, None),
    ("2", STRIKES, 27, 1, "o40", 10.0),        # puts upwards
    ("2", STRIKES, 27, 2, "o50", 10.0),
    ("2", STRIKES, 27, 3, None, None),
    ("1", STRIKES, 25, 0, "o20", 10.0),        # a tie takes the lower strike
    ("1", STRIKES, 30, 0, "o30", 10.0),        # a price on a strike takes it
    ("2", [40, 10, 25, 20], 22, 2, "o40", 5.0),    # the gap enclosing the price, any order
    ("2", [10, 20, 20, 30], 19, 1, "o20", 10.0),   # equal strikes are two steps
    # At the chain's edges: the price above every strike takes the highest, below every
    # strike the lowest; the spread is the outermost gap there, never negative.
    ("1", STRIKES, 55, 0, "o50", 10.0),
    ("1", STRIKES, 55, 1, "o40", 10.0),
    ("2", [10, 15, 30], 5, 0, "o10", 5.0),
    ("1", [10], 5, 0, "o10", None),
    # A chain of calls and puts cannot be ranked.
    (["1", "2"], [10, 20], 15, 0, None, None),
    # A level beyond any chain leaves it, however large.
    ("1", STRIKES, 27, 2**70, None, None),
    ("2", STRIKES, 27, -2**70, None, None),
])
def test_get_option(api, kind, strikes, price, level, option, spread):
    group = chain(kind, strikes)
    pick = api.get_option(price, level, group)
    assert list(pick) == ["option", "strike_price", "expire_rest_days", "ExpireDate", "spread"]
    assert (pick["option"], pick["spread"]) == (option, spread)
    assert pick["strike_price"] == (float(option[1:]) if option else None)
    assert (pick["expire_rest_days"], pick["ExpireDate"]) == (10, datetime.date(2026, 12, 28))
    assert group.equals(chain(kind, strikes))


def test_get_option_on_a_chain_of_get_symbol_option(api):
    near, far = api.get_symbol_option("cu2601", "CALL")
    pick = api.get_option(18.0, 0, far)
    assert pick["option"] == "cu2601C20-far" and pick["spread"] == 10.0
    assert pick["ExpireDate"] == datetime.date.today() + datetime.timedelta(days=FAR)
    assert api.get_option(18.0, 0, far.head(0)) == dict.fromkeys(
        ["option", "strike_price", "expire_rest_days", "ExpireDate", "spread"])
    with pytest.raises(Exception):
        api.get_option(18.0, 0, far.drop("StrikePrice"))


@pytest.mark.parametrize("call, args, words", [
    ("get_symbol_option", (5, "CALL"), "^UnderlyingInstrID must be text$"),
    ("get_symbol_option", (["cu2601"], "CALL"), "'UnderlyingInstrID'"),
    ("get_option", ("27", 0, "chain"), "^underlying_price must be a number$"),
    ("get_option", (None, 0, "chain"), "^underlying_price must be a number$"),
    ("get_option", (27, 1.5, "chain"), "^price_level must be an integer$"),
    ("get_option", (27, "1", "chain"), "^price_level must be an integer$"),
    ("get_option", (27, 0, "the chain's rows"), "^group_option must be a polars DataFrame$"),
    ("get_option", (27, 0, None), "^group_option must be a polars DataFrame$"),
])
def test_an_argument_of_the_wrong_type_is_refused_by_name(api, call, args, words):
    # "chain" stands for a chain of the right type.
    args = tuple(chain("1", STRIKES) if isinstance(a, str) and a == "chain" else a for a in args)
    with pytest.raises(TypeError, match=words):
        getattr(api, call)(*args)

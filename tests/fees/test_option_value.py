"""The premium and the short margin of one option contract through the session: a number gives a
number, a polars expression gives an expression valued row by row, with one trade-cost lookup."""

import polars as pl
import pytest

OPTION = "m2601-C-3000"  # VolumeMultiple 10


@pytest.fixture
def cost(exchange):
    def load(FixedMargin=800.0, MiniMargin=600.0):
        exchange.load_option_trade_costs([dict(InstrumentID=OPTION, FixedMargin=FixedMargin,
                                               MiniMargin=MiniMargin)])
    return load


def test_royalty_of_a_number_and_of_an_expression(api):
    assert api.get_option_royalty(OPTION, 12.5) == 125.0
    expr = api.get_option_royalty(OPTION, pl.col("p"))
    assert isinstance(expr, pl.Expr)
    frame = pl.DataFrame({"p": [12.5, 0.0, 3.0]})
    assert frame.select(expr.alias("v"))["v"].to_list() == [125.0, 0.0, 30.0]


@pytest.mark.parametrize("MiniMargin, expected", [(600.0, 925.0), (1000.0, 1000.0),
                                                  (925.0, 925.0)])
def test_magin_of_a_number_is_the_larger_of_premium_plus_fixed_and_minimum(
        api, cost, MiniMargin, expected):
    cost(MiniMargin=MiniMargin)
    assert api.get_option_magin(OPTION, 12.5) == expected
    # Cached now: other query values change nothing and ask nothing.
    assert api.get_option_magin(OPTION, 12.5, 3000.0, "2", block=False) == expected


def test_magin_of_an_expression_values_each_row(api, cost):
    cost()
    api.get_option_marginrate(OPTION, 12.5)  # the trade cost is cached
    expr = api.get_option_magin(OPTION, pl.col("p"))
    assert isinstance(expr, pl.Expr)
    frame = pl.DataFrame({"p": [12.5, 0.0, 100.0]})
    assert frame.select(expr.alias("v"))["v"].to_list() == [925.0, 800.0, 1800.0]


def test_an_expression_never_asks_the_front(api, cost):
    cost()
    before = len(api._ReqID)
    expr = api.get_option_magin(OPTION, pl.col("p"), block=True)
    assert len(api._ReqID) == before
    # Without a cached trade cost the margin is the premium, and never below 0.
    frame = pl.DataFrame({"p": [12.5, 0.0]})
    assert frame.select(expr.alias("v"))["v"].to_list() == [125.0, 0.0]


def test_without_trade_cost_the_margin_is_the_premium(api):
    assert api.get_option_magin(OPTION, 12.5, block=False) == 125.0
    assert api.get_option_magin(OPTION, 12.5) == 125.0  # the front has none: zeros


def test_an_option_the_book_does_not_hold_is_answered_with_the_logged_text(api):
    for answer in (api.get_option_royalty("xx", 1.0), api.get_option_magin("xx", pl.col("p"))):
        assert isinstance(answer, str) and "不在合约表中" in answer

"""The record types of velmora.formwell."""
import copy
import gc

import pytest

from velmora import formwell

TYPES = [formwell.Order, formwell.Trade, formwell.Position, formwell.InstrumentProperty,
         formwell.Quote, formwell.Account]


@pytest.mark.parametrize("kind", TYPES)
def test_update_copies_every_key_and_returns_the_record(kind):
    rec = kind()
    start = rec.to_dict()
    assert rec.update({"InstrumentID": "rb2601", "Volume": 3}) is rec
    assert rec.update(Price=3500.0) is rec
    assert rec.update({"Volume": 4}, trades_list=[1]) is rec
    assert rec.to_dict() == {**start, "InstrumentID": "rb2601", "Volume": 4, "Price": 3500.0,
                             "trades_list": [1]}
    assert list(rec.to_dict())[len(start):] == ["InstrumentID", "Volume", "Price", "trades_list"]


def test_update_takes_another_record_of_any_type():
    order = formwell.Order().update(LimitPrice=10.0)
    account = formwell.Account().update({"Balance": 100.0}).update(order)
    assert account["LimitPrice"] == 10.0 and account["FrontID"] == order["FrontID"]
    assert account["Balance"] == 100.0


def test_item_access_and_membership():
    rec = formwell.Quote()
    rec["LastPrice"] = 1.5
    assert rec["LastPrice"] == 1.5 and "LastPrice" in rec and "AskPrice1" not in rec
    assert list(rec) == ["LastPrice"] and len(rec) == 1
    with pytest.raises(KeyError):
        rec["AskPrice1"]


def test_to_dict_is_a_fresh_plain_dict():
    rec = formwell.Trade().update(TradeID="1")
    d = rec.to_dict()
    assert type(d) is dict
    d["TradeID"] = "2"
    assert rec["TradeID"] == "1" and rec.to_dict() is not rec.to_dict()


def test_starting_fields():
    # Backtest order keys are built from an empty order's front and session ids,
    # and the funds formula adds up these amounts from the start.
    assert {"FrontID", "SessionID"} <= set(formwell.Order().to_dict())
    account = formwell.Account().to_dict()
    for key in ("CashIn", "Commission", "FrozenMargin", "FrozenCommission", "FrozenCash",
                "DeliveryMargin"):
        assert account[key] == 0.0
    assert formwell.Trade().to_dict() == {}


def test_records_do_not_share_fields():
    a, b = formwell.Position(), formwell.Position()
    a["pos_long"] = 1
    assert "pos_long" not in b


def test_deep_copy_is_independent():
    account = formwell.Account().update(Balance=1.0, history=[1])
    clone = copy.deepcopy(account)
    clone["Balance"] = 2.0
    clone["history"].append(2)
    assert type(clone) is formwell.Account
    assert account["Balance"] == 1.0 and account["history"] == [1]
    shallow = copy.copy(account)
    assert shallow["history"] is account["history"]


@pytest.mark.parametrize("bad", [1, None, "text"])
def test_update_refuses_what_is_no_mapping(bad):
    with pytest.raises(TypeError):
        formwell.Order().update(bad)
    with pytest.raises(TypeError):
        formwell.Order().update({}, {})


class Pairs:
    """A mapping-like object whose items() hands out the given pairs as they are."""

    def __init__(self, *pairs):
        self.pairs = pairs

    def items(self):
        return iter(self.pairs)


def test_update_from_items_of_any_pair_kind():
    rec = formwell.Order().update(Pairs(["Volume", 3], ("Price", 1.5)))
    assert (rec["Volume"], rec["Price"]) == (3, 1.5)


@pytest.mark.parametrize("pair, error", [
    (("Volume",), ValueError), (("a", 1, 2), ValueError), (5, TypeError), ([], ValueError)])
def test_update_refuses_items_that_are_no_pairs(pair, error):
    rec = formwell.Order()
    with pytest.raises(error):
        rec.update(Pairs(pair))
    assert "Volume" not in rec


def test_a_record_holding_itself_is_collected():
    freed = []

    class Witness:
        def __del__(self):
            freed.append(True)

    rec = formwell.Quote()
    rec["me"], rec["witness"] = rec, Witness()
    del rec
    gc.collect()
    assert freed

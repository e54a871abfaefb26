"""Result delivery: each payload reaches exactly one of the user's channels, as a deep copy."""

import polars as pl
import pytest

from velmora import linkwell

from request_helpers import log_text

QUOTE = {"quote": {"InstrumentID": "rb2601", "LastPrice": 3500.0}, "return": True}
POS = {"pos": {"rb2601": {"InstrumentID": "rb2601", "long_volume": 2}}, "return": True}
ANSWER = {7: {"Balance": 1.0}, "return": True}


@pytest.mark.parametrize("keys, data, rtn, receiver", [
    (("rtn_queue", "quote_queue"), QUOTE, True, "quote_queue"),
    (("rtn_queue", "quote_queue"), POS, True, "rtn_queue"),
    (("quote_queue",), QUOTE, True, None),             # events need rtn_queue
    (("quote_queue", "ans_queue"), POS, True, None),
    ((), POS, True, None),
    (("ans_queue", "rtn_queue"), ANSWER, False, "ans_queue"),
    (("ans_queue", "rtn_queue"), ANSWER, 1, "ans_queue"),      # only True is the event route
    (("ans_queue", "rtn_queue"), ANSWER, "orders", "ans_queue"),
    (("rtn_queue",), ANSWER, False, None),
    (("ans_order_queue", "ans_queue"), ANSWER, "order", "ans_order_queue"),
])
def test_routing(session, keys, data, rtn, receiver):
    notify = {k: linkwell.ThreadChan() for k in keys}
    api = session(relay=False, Notify=notify)
    assert api.ReqBack(data, rtn) is None
    # ReqBack puts before it returns; the start-up may put its own events on rtn_queue at any
    # moment, so each channel is judged by the copies of this payload it holds.
    for key, chan in notify.items():
        held = []
        while not chan.empty():
            held.append(chan.get(timeout=1.0))
        assert sum(item == data for item in held) == (key == receiver), (key, held)


def test_the_user_gets_an_independent_copy(session):
    notify = {"rtn_queue": linkwell.ThreadChan(), "ans_queue": linkwell.ThreadChan()}
    api = session(relay=False, Notify=notify)
    frame = pl.DataFrame({"InstrumentID": ["rb2601"], "PriceTick": [1.0]})
    data = {"pos": {"rb2601": {"InstrumentID": "rb2601", "legs": [1, 2]}}, "return": True}
    api.ReqBack(data, True)
    api.ReqBack({"r": frame, "return": True}, False)
    got = notify["rtn_queue"].get(timeout=1.0)
    table = notify["ans_queue"].get(timeout=1.0)["r"]
    data["pos"]["rb2601"]["legs"].append(3)
    assert got == {"pos": {"rb2601": {"InstrumentID": "rb2601", "legs": [1, 2]}}, "return": True}
    got["pos"]["rb2601"]["InstrumentID"] = "x"
    assert data["pos"]["rb2601"]["InstrumentID"] == "rb2601"
    assert table is not frame and table.equals(frame)


@pytest.mark.parametrize("keys, data, rtn, missing", [
    (("ans_queue",), ANSWER, "order", "ans_order_queue"),
    (("rtn_queue",), QUOTE, True, "quote_queue"),
])
def test_missing_channel_is_reported_once_and_skipped(session, exchange, capsys, keys, data, rtn,
                                                     missing):
    # No start-up: its own events would reach the channels while the test looks at them.
    exchange.withhold_answer("ReqAuthenticate")
    notify = {k: linkwell.ThreadChan() for k in keys}
    api = session(relay=False, Notify=notify)
    for _ in range(3):
        assert api.ReqBack(data, rtn) is None
    assert all(chan.empty() for chan in notify.values())
    assert log_text(api).count(f"Notify中没有{missing}") == 1
    assert capsys.readouterr().out.count(f"Notify中没有{missing}") == 1

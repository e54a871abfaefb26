"""Hostile items on the user's request channels: keys and values whose __eq__, __hash__,
__repr__ or __str__ raise (or raise an exception whose text cannot be made). Each is answered or
logged, the dispatcher lives on and answers the next valid request, and the session is not shut
down."""

import pytest

from velmora import linkwell

from request_helpers import log_in


class Unprintable(Exception):
    def __str__(self):
        raise ValueError("no text")


class Hostile:
    """Hashes like `like`; the named methods raise."""

    def __init__(self, like="x", raising=("__eq__",), error=RuntimeError):
        self.like, self.raising, self.error = like, raising, error

    def _raise(self, name):
        if name in self.raising:
            raise self.error(name)

    def __hash__(self):
        self._raise("__hash__")
        return hash(self.like)

    def __eq__(self, other):
        self._raise("__eq__")
        return self is other

    def __repr__(self):
        self._raise("__repr__")
        return "Hostile()"

    def __str__(self):
        self._raise("__str__")
        return "hostile"


class EvilStr(str):
    """Text whose comparisons and hash raise."""

    def __eq__(self, other):
        raise RuntimeError("eq")

    def __hash__(self):
        return str.__hash__(self)


class EvilDict(dict):
    def __getitem__(self, key):
        raise RuntimeError("getitem")

    def __contains__(self, key):
        raise RuntimeError("contains")

    def keys(self):
        raise RuntimeError("keys")

    def __iter__(self):
        raise RuntimeError("iter")


ALL = ("__eq__", "__hash__", "__repr__", "__str__")


def items(name, served):
    """(item, key of its answer, text the answer holds, or None for the request's own answer)
    on the channel serving `name`; served: the answer of a request that is served."""
    return [
        # A key that hashes like ReqID, reqfuncname or return and cannot be compared.
        ({"reqfuncname": name, Hostile("ReqID"): 1}, None,
         "请求缺少ReqID" if served is None else served),
        ({Hostile("reqfuncname"): name, "ReqID": 2}, 2, "请求缺少reqfuncname"),
        ({"reqfuncname": name, "ReqID": 3, Hostile("return"): 0}, 3, None),
        ({"reqfuncname": name, "ReqID": 4, Hostile("return", ALL[:1] + ALL[2:]): 0}, 4, None),
        ({"reqfuncname": name, "ReqID": 5, Hostile("x", ("__eq__",), SystemExit): 0}, 5, None),
        # A ReqID that cannot be a key beside "return", or cannot be hashed at all: refused
        # before it runs, under None.
        ({"reqfuncname": name, "ReqID": Hostile("return")}, None, "ReqID不能作为应答的键"),
        ({"reqfuncname": name, "ReqID": Hostile("x", ("__hash__", "__eq__"))}, None,
         "ReqID不能作为应答的键"),
        # Values whose text cannot be made, or whose failure has no text either.
        ({"reqfuncname": name, "ReqID": 8, "v": Hostile("v", ALL)}, 8,
         "RuntimeError: __str__,参数:<无法显示>"),
        ({"reqfuncname": name, "ReqID": 9, "v": Hostile("v", ("__str__",), Unprintable)}, 9,
         "Unprintable: <无法显示>"),
        ({"reqfuncname": Hostile("n", ALL, Unprintable), "ReqID": 10}, 10,
         "Unprintable: <无法显示>"),
        ({"reqfuncname": Hostile("n", ("__eq__", "__hash__")), "ReqID": 11}, 11,
         "未知的请求名称'hostile'"),
        # Text keys of a type of their own, a dict that hides its entries.
        ({EvilStr("reqfuncname"): name, EvilStr("ReqID"): 12}, 12, None),
        (EvilDict(reqfuncname=name, ReqID=13), 13, None),
        # Not a dict at all.
        (Hostile("exception", ALL), None, "请求不是字典,参数:<无法显示>"),
    ]


@pytest.fixture
def chans():
    return {"ans_queue": linkwell.ThreadChan(), "ans_order_queue": linkwell.ThreadChan(),
            "exc": linkwell.ThreadChan()}


@pytest.fixture
def api(session, chans):
    notify = {"ans_queue": chans["ans_queue"], "ans_order_queue": chans["ans_order_queue"]}
    return log_in(session(Notify=notify, VMexception_queue=chans["exc"]))


@pytest.mark.parametrize("queue, answers, name, own", [
    ("_Reqqueue", "ans_queue", "_get_trading_day", None),
    ("_Orderqueue", "ans_order_queue", "insert_order", "报单失败,缺少参数:InstrumentID"),
])
def test_hostile_items_are_answered_and_the_dispatcher_serves_on(api, chans, queue, answers,
                                                                 name, own):
    day = api._GetTradingDay()
    for item, key, text in items(name, None):
        getattr(api, queue).put(item)
        answer = chans[answers].get(timeout=2.0)
        keys = list(answer)
        assert len(keys) == 2 and keys[1] == "return" and answer["return"] is True
        assert keys[0] is None if key is None else keys[0] == key
        got = answer[keys[0]]
        expected = text or own
        if expected:
            assert isinstance(got, str) and expected in got, (item, got)
        else:
            assert got == day
    getattr(api, queue).put({"reqfuncname": name, "ReqID": "last"})
    last = chans[answers].get(timeout=2.0)["last"]
    assert last == day if own is None else own in last
    assert api.reqoperation.is_alive() and api.orderoperation.is_alive()
    assert chans["exc"].empty() and api._is_login is True

"""Python's own text forms against the core's copies of them."""

import json
import random
import re
import struct
import sys
from datetime import date, datetime, timedelta

import pytest

from velmora.libs import _coretest as c


FLOATS = [
    0.0, -0.0, 1.0, -1.0, 100.0, 0.1, 0.2 + 0.1, 1 / 3, 2 / 3, 3500.0, 0.0001, 0.00001, 1e-05,
    0.00012345, 1.5e-05, 1e15, 1e16, 1e17, 9999999999999998.0, 123456789012345.6,
    1234567890123456.7, 1e22, 1e23, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
    float("nan"), float("inf"), float("-inf"), 57.99999999999999, 2.675, 1e300, 12345.0, 0.5,
]


@pytest.mark.parametrize("x", FLOATS, ids=repr)
def test_repr_float_table(x):
    assert c.repr_float(x) == repr(x)


def random_doubles(n, seed):
    rng = random.Random(seed)
    out = []
    for _ in range(n):
        kind = rng.randrange(4)
        if kind == 0:  # any bit pattern
            x = struct.unpack("<d", rng.getrandbits(64).to_bytes(8, "little"))[0]
        elif kind == 1:  # prices with few decimals
            x = round(rng.uniform(-1e6, 1e6), rng.randrange(0, 7))
        elif kind == 2:  # around the switch to exponent form
            x = rng.uniform(1, 10) * 10.0 ** rng.choice([-6, -5, -4, -3, 14, 15, 16, 17])
        else:
            x = rng.random() * 10.0 ** rng.randrange(-30, 30)
        out.append(x)
    return out


def test_repr_float_random_batch():
    xs = [x for x in random_doubles(20000, 20261212)]
    wrong = [(x, c.repr_float(x)) for x in xs if c.repr_float(x) != repr(x)]
    assert wrong == []


def test_json_float_matches_json_dumps():
    for x in FLOATS + random_doubles(2000, 7):
        assert c.json_float(x) == json.dumps(x)


STRINGS = [
    "", "abc", "it's", 'say "hi"', "both ' and \"", "back\\slash", "tab\tnew\nret\r",
    "\x00\x01\x1f\x7f", "\x80\x9f\xa0\xa1\xad\xff", "螺纹钢2510", "报单失败,错误信息:资金不足",
    "全角：（）【】", "\u200b\u2028\u2029\ufeff", "\ue000", "\U0001f600", "\U0010ffff",
    "\U000e0001", "é\u0301", "\u3000", "'\"'",
]


@pytest.mark.parametrize("s", STRINGS, ids=repr)
def test_repr_str_table(s):
    assert c.repr_str(s) == repr(s)


def test_repr_str_every_code_point():
    # Every character (surrogates aside, they cannot be UTF-8) in chunks: the
    # printable table must agree with the interpreter's character database.
    chunk = 4096
    for start in range(0, sys.maxunicode + 1, chunk):
        s = "".join(chr(cp) for cp in range(start, min(start + chunk, sys.maxunicode + 1))
                    if not 0xD800 <= cp <= 0xDFFF)
        assert c.repr_str(s) == repr(s), hex(start)


@pytest.mark.parametrize("raw", [b"a\xffb", b"\xe4\xb8", b"\xc0\x80", b"\xed\xa0\x80",
                                 b"\xf4\x90\x80\x80", b"\x80ok"], ids=repr)
def test_repr_of_broken_utf8_shows_bytes_like_surrogateescape(raw):
    assert c.repr_bytes(raw) == repr(raw.decode("utf-8", "surrogateescape"))


@pytest.mark.parametrize("s", STRINGS, ids=repr)
@pytest.mark.parametrize("ensure_ascii", [True, False])
def test_json_str(s, ensure_ascii):
    assert c.json_str(s, ensure_ascii=ensure_ascii) == json.dumps(s, ensure_ascii=ensure_ascii)


@pytest.mark.parametrize("v", [0, 1, -1, 2**63 - 1, -(2**63)])
def test_repr_int(v):
    assert c.repr_int(v) == repr(v)


def test_repr_bool():
    assert (c.repr_bool(True), c.repr_bool(False)) == ("True", "False")


EPOCH = datetime(1970, 1, 1)


@pytest.mark.parametrize("micros", [
    0, 1, 999999, 1_000_000, 1_765_000_000_000_000, 1_765_000_000_123_456,
    1_765_000_000_100_000, 4_102_444_799_999_999,
])
def test_datetime_str(micros):
    secs, us = divmod(micros, 1_000_000)
    expected = str(datetime.fromtimestamp(secs) + timedelta(microseconds=us))
    assert c.datetime_str(micros) == expected


def test_now_and_today():
    before = datetime.now()
    s = c.now_str()
    today = c.today_str()
    after = datetime.now()
    assert re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d{6})?", s)
    assert before <= datetime.fromisoformat(s) <= after
    assert today in (before.date().isoformat(), after.date().isoformat())
    assert isinstance(date.fromisoformat(today), date)


def test_container_reprs():
    assert c.repr_str_list(["a", "it's", "中"]) == repr(["a", "it's", "中"])
    assert c.repr_str_list([]) == "[]"
    xs = [1.0, None, float("nan"), 1e-05, -0.0]
    assert c.repr_float_list(xs) == repr(xs)
    assert c.repr_int_set({3, 1, 2}) == repr({1, 2, 3})
    assert c.repr_int_set(set()) == repr(set())
    d = {"ag2512": 3500.0, "rb2510": 0.1 + 0.2}
    assert c.repr_str_float_map(d) == repr(d)
    nested = {"a": [1, 2], "b": []}
    assert c.repr_nested(nested) == repr(nested)


@pytest.mark.parametrize("ensure_ascii", [True, False])
def test_container_json(ensure_ascii):
    v = {"x": [], "价格": [1.0, None, float("inf"), float("nan")]}  # std::map order
    assert c.json_nested(v, ensure_ascii=ensure_ascii) == json.dumps(v, ensure_ascii=ensure_ascii)
    assert c.json_int_key_map({1: "a", 20: "b"}) == json.dumps({1: "a", 20: "b"})

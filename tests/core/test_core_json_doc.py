"""The native JSON document: what json.dumps(json.loads(text), indent=4) makes of the same text,
and the texts json refuses."""

import json

import pytest

from velmora.libs import _coretest as c


@pytest.mark.parametrize("text", [
    "{}",
    "[]",
    '{"a": {}, "b": [], "c": [[]]}',
    '{"Account": 1, "Other": [1, 2], "Position": null}',
    ' \t\n{"x" : true , "y":false,"z":null}\r\n',
    '{"n": [0, -0, 12, -7, 123456789012345678901234567890]}',
    '{"f": [1.0, -0.0, 1e5, 1E-7, 2.5e+3, 0.1, 1e400, -1e400, 1e-400, 3.141592653589793]}',
    '{"special": [NaN, Infinity, -Infinity]}',
    '{"zh": "多头", "esc": "a\\"b\\\\c\\/d\\b\\f\\n\\r\\t", "u": "\\u00e9\\u591A"}',
    '{"pair": "\\ud83d\\ude00", "lone": "\\ud800x", "low": "\\udc80", "raw": "😀", "del": "\\u007f"}',
    '{"dup": 1, "other": 2, "dup": 3}',
    '{"deep": {"a": [1, {"b": [2, {"c": {}}]}]}}',
    '"text"',
    "42",
])
def test_reindent_matches_python(text):
    for indent in (4, 2):
        assert c.json_reindent(text.encode(), indent) == json.dumps(json.loads(text), indent=indent)


@pytest.mark.parametrize("text", [
    "", "   ", "{", '{"a": 1,}', "[1, 2,]", '{"a" 1}', "{'a': 1}", '{"a": 1} x', "[1 2]",
    '"open', '"bad \\x escape"', '"\\u12g4"', '"ctrl \x01"', "01", "-", "nan", "+1", ".5",
    "1.", "tru", "\ufeff{}",
])
def test_refused_like_python(text):
    with pytest.raises(json.JSONDecodeError):
        json.loads(text)
    with pytest.raises(ValueError):
        c.json_reindent(text.encode(), 4)


def test_text_that_is_not_utf8_is_refused():
    with pytest.raises(ValueError, match="UTF-8"):
        c.json_reindent(b'{"a": "\xff"}', 4)

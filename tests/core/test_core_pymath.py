"""round() and sum() of floats, digit for digit as the interpreter computes them."""

import math
import random
import struct

import pytest

from velmora.libs import _coretest as c


def same(a, b):
    return (math.isnan(a) and math.isnan(b)) or (a == b and math.copysign(1, a) == math.copysign(1, b))


ROUND_CASES = [
    (2.675, 2), (0.125, 2), (0.375, 2), (0.5, 0), (1.5, 0), (2.5, 0), (-2.5, 0), (-0.5, 0),
    (-0.004, 2), (0.0, 2), (-0.0, 3), (149.5, -2), (150.0, -2), (250.0, -2), (-250.0, -2),
    (249.99999999999997, -2), (5.0, -1), (15.0, -1), (25.000000000000004, -1), (99999.5, -5),
    (1e300, -300), (1.5e300, -300), (123.456, -400), (-123.456, -400), (0.1, 20), (5e-324, 323),
    (5e-324, 400), (1.7976931348623157e308, 5), (1.7976931348623157e308, -300),
    (33.33333333333333, 4), (1 / 3, 4), (29 / 50, 4), (1e-7, 4), (4503599627370497.5, 0),
    (float("nan"), 2), (float("inf"), -2), (float("-inf"), 0),
]


@pytest.mark.parametrize("x, n", ROUND_CASES, ids=repr)
def test_py_round_table(x, n):
    assert same(c.py_round(x, n), round(x, n))


@pytest.mark.parametrize("n", [-307, -308])
def test_py_round_overflow_like_python(n):
    with pytest.raises(OverflowError):
        round(1.7976931348623157e308, n)
    with pytest.raises(OverflowError, match="rounded value too large"):
        c.py_round(1.7976931348623157e308, n)


def test_py_round_random_batch():
    rng = random.Random(1212)
    wrong = []
    for _ in range(20000):
        kind = rng.randrange(3)
        if kind == 0:  # exact binary fractions: many exact ties
            x = rng.randrange(-10**6, 10**6) / 2 ** rng.randrange(0, 12)
        elif kind == 1:
            x = rng.uniform(-1e5, 1e5)
        else:
            x = struct.unpack("<d", rng.getrandbits(64).to_bytes(8, "little"))[0]
        n = rng.randrange(-20, 20)
        try:
            expected = round(x, n)
        except OverflowError:
            continue
        if not same(c.py_round(x, n), expected):
            wrong.append((x, n))
    assert wrong == []


def test_progress_percentage_prints_like_python():
    # The replay's progress figure: round(done / total, 4) * 100 in repr form.
    for done, total, text in [(1, 3, "33.33"), (1, 8, "12.5"), (29, 50, "57.99999999999999"),
                              (50, 50, "100.0"), (1, 1_000_000, "0.0")]:
        assert c.repr_float(c.py_round(done / total, 4) * 100) == text


@pytest.mark.parametrize("x", [0.5, 1.5, 2.5, -0.5, -1.5, 0.49999999999999994, 2.5000000000000004,
                               4503599627370497.0, -7.5, 1e18, 0.0, -0.0])
def test_py_round_int(x):
    assert c.py_round_int(x) == round(x)


def test_py_round_int_errors():
    with pytest.raises(ValueError, match="NaN"):
        c.py_round_int(float("nan"))
    with pytest.raises(OverflowError, match="infinity"):
        c.py_round_int(float("inf"))
    with pytest.raises(OverflowError):
        c.py_round_int(1e19)


SUM_CASES = [
    [], [0.1] * 10, [-0.0], [-0.0, -0.0], [1e100, 1.0, -1e100], [1.0, 1e100, 1.0, -1e100],
    [float("inf"), 1.0], [float("inf"), float("-inf")], [1e308, 1e308, -1e308],
    [float("nan"), 1.0], [0.1, 0.2, 0.3, -0.6], [2.0**53, 1.0, 1.0], [1e16, 1.0, -1e16, 1.0],
]


@pytest.mark.parametrize("xs", SUM_CASES, ids=repr)
def test_py_sum_table(xs):
    assert same(c.py_sum(xs), float(sum(xs)))


def test_py_sum_random_batch():
    rng = random.Random(3)
    for _ in range(2000):
        xs = [rng.choice([1, -1]) * rng.random() * 10.0 ** rng.randrange(-10, 20)
              for _ in range(rng.randrange(1, 40))]
        assert same(c.py_sum(xs), sum(xs)), xs

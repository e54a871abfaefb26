"""The loop of a return consumer when the session drops just as it takes a return: the return is
handled after the next login, before the returns behind it, never lost; with no login to follow,
or with the stop item behind it, the loop still ends."""

import pytest

from velmora import linkwell
from velmora.libs import _coretest

BOUND = 10.0


@pytest.fixture
def chan():
    return linkwell.ThreadChan()


@pytest.fixture
def driver(chan):
    d = _coretest.returns.ReturnDriver(chan)
    yield d
    del d  # puts the stop item if the loop still runs, and joins it


def put(chan, *texts):
    _coretest.linkwell.put_native_texts(chan, list(texts))


def taken_as_the_session_drops(driver, chan):
    driver.login()
    driver.drop_at_next_take()
    put(chan, "a")
    assert driver.dropped(BOUND)


def test_a_return_taken_as_the_session_drops_is_handled_after_the_next_login_first(driver, chan):
    taken_as_the_session_drops(driver, chan)
    put(chan, "b", "c")
    assert driver.handled(0, 0.0) == []
    driver.login()
    assert driver.handled(3, BOUND) == ["a", "b", "c"]
    # The loop goes on as before.
    put(chan, "d")
    assert driver.handled(4, BOUND) == ["a", "b", "c", "d"]


@pytest.mark.parametrize("login_follows", [True, False])
def test_a_return_held_at_the_drop_keeps_no_loop_from_its_stop_item(driver, chan, login_follows):
    taken_as_the_session_drops(driver, chan)
    if not login_follows:
        driver.end()
    put(chan, "b", "exception")
    assert driver.finished(BOUND)
    assert driver.handled(0, 0.0) == []

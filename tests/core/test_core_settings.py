"""The process settings object that test suites shorten time-outs through."""

import pytest

from velmora.libs import _coretest as c

DEFAULTS = {
    "front_probe_timeout": 2.0, "connect_watchdog": 30.0, "query_answer_timeout": 120.0,
    "query_result_timeout": 30.0, "snapshot_result_timeout": 60.0, "order_answer_timeout": 30.0,
    "login_poll": 1.0, "order_of_trade_poll": 0.0001, "replay_poll": 0.00001,
    "flow_control_poll": 0.005, "replay_stall_log": 30.0, "order_of_trade_wait": 3.0,
    "requests_kept": 1000, "lost_front_hold": 5.0, "ctp_reconnect_interval": 1.0,
    "funds_query_interval": 10.0, "book_save_interval": 0.5, "close_join_timeout": 2.0,
    "user_get_retry": 0.5, "flow_control_window": 1.0, "requests_after_end": 5.0,
    "requests_after_end_poll": 0.01,
}


@pytest.fixture
def settings():
    saved = {name: getattr(c.settings, name) for name in DEFAULTS}
    yield c.settings
    for name, value in saved.items():
        setattr(c.settings, name, value)


def test_defaults():
    assert {name: getattr(c.settings, name) for name in DEFAULTS} == DEFAULTS
    assert isinstance(c.settings, c.Settings)
    assert type(c.settings.requests_kept) is int


def test_writes_reach_the_one_process_object(settings):
    settings.query_answer_timeout = 0.2
    assert c.core_query_answer_timeout() == 0.2
    assert c.settings.query_answer_timeout == 0.2


def test_unknown_name_is_refused(settings):
    # A misspelt time-out must fail loudly, not leave the production value in place.
    with pytest.raises(AttributeError):
        settings.query_answer_timout = 0.2

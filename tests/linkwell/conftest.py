import pytest

from velmora.libs import _coretest


@pytest.fixture
def settings():
    """The channel settings, restored after the test."""
    s = _coretest.settings
    saved = {k: getattr(s, k) for k in ("flow_control_poll", "flow_control_window",
                                         "chan_signal_poll")}
    yield s
    for k, v in saved.items():
        setattr(s, k, v)


@pytest.fixture
def window(settings):
    """A short admission window, so that tests see it free up quickly."""
    settings.flow_control_window = 0.2
    return settings.flow_control_window


@pytest.fixture
def closed_window(settings):
    """A window that outlasts the test: what it refuses stays refused, however busy the
    machine."""
    settings.flow_control_window = 60.0
    return settings.flow_control_window

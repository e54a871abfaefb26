import time
import types

import pytest

import velmora.linkwell as lw
from velmora.libs._coretest import linkwell as hooks
from linkwell_helpers import SAFETY

QRY = {"reqfunc": "ReqQry"}
INSERT = {"reqfunc": "OrderInsert"}
ACTION = {"reqfunc": "OrderAction"}


def controller(limits):
    chan = lw.ThreadChan(maxsize=1, maxlen=limits)
    chan.put(1)  # the session creates it full; the items play no part in admission
    return chan


def send(chan, req, n=1):
    for _ in range(n):
        assert chan.enable_reqtime(req)
        chan.add_reqtime(req)


def test_each_class_has_its_own_limit(closed_window):
    chan = controller({"Session": 100, "ReqQry": 1, "OrderInsert": 3, "OrderAction": 6})
    send(chan, INSERT, 3)
    assert not chan.enable_reqtime(INSERT)
    assert chan.enable_reqtime(QRY)
    send(chan, QRY)
    assert not chan.enable_reqtime(QRY)
    assert chan.enable_reqtime(ACTION)


def test_session_limit_counts_every_class(closed_window):
    chan = controller({"Session": 2, "ReqQry": 5, "OrderInsert": 5, "OrderAction": 5})
    send(chan, QRY)
    send(chan, INSERT)
    others = (ACTION, {"reqfunc": "order_exe"}, {}, types.MappingProxyType(QRY))
    for req in (QRY, INSERT) + others:
        assert not chan.enable_reqtime(req)


@pytest.mark.parametrize("req", [{}, {"reqfunc": "ReqQryTrade"}, {"reqfunc": None}])
def test_request_without_a_class_limit_is_held_by_the_session_total(closed_window, req):
    chan = controller({"Session": 3, "ReqQry": 1})
    send(chan, req, 3)
    assert not chan.enable_reqtime(req)


@pytest.mark.parametrize("req", ["ReqQry", 5, ["reqfunc", "ReqQry"], ("reqfunc",)])
@pytest.mark.parametrize("call", ["enable_reqtime", "add_reqtime"])
def test_a_request_that_is_no_mapping_is_refused_by_name(closed_window, call, req):
    chan = controller({"Session": 1, "ReqQry": 1})
    with pytest.raises(TypeError, match="^req must be a request dict"):
        getattr(chan, call)(req)
    # Nothing was counted: the one request the window allows is still free.
    send(chan, QRY)
    assert not chan.enable_reqtime(QRY)


@pytest.mark.parametrize("view", [lambda d: d, types.MappingProxyType], ids=["dict", "mapping"])
def test_limits_map_changed_in_place_applies_at_the_next_check(closed_window, view):
    limits = {"Session": 6, "ReqQry": 1, "OrderInsert": 6, "OrderAction": 6}
    given = view(limits)
    chan = controller(given)
    assert chan.maxlen is given
    send(chan, QRY)
    assert not chan.enable_reqtime(QRY)
    limits["ReqQry"] = 2  # what start-up loading does once the front reports its limits
    send(chan, QRY)
    assert not chan.enable_reqtime(QRY)
    limits["Session"] = 2
    assert not chan.enable_reqtime(INSERT)


def test_refusal_turns_into_admission_once_the_window_frees(window):
    chan = controller({"Session": 6, "ReqQry": 1})
    send(chan, QRY)
    sent = time.monotonic()
    deadline = sent + SAFETY
    calls = 0
    while not chan.enable_reqtime(QRY):
        calls += 1
        assert time.monotonic() < deadline
    waited = time.monotonic() - sent
    assert waited >= window * 0.9
    assert calls > 0


def test_clear_keeps_the_recorded_sends(closed_window):
    # A front that connects again must not let a burst past the limits.
    chan = controller({"Session": 6, "ReqQry": 1})
    send(chan, QRY)
    chan.clear()
    assert not chan.enable_reqtime(QRY)


@pytest.mark.parametrize("limit, allowed", [(0, 1), (-3, 1), (2.5, 3), (None, 5), ("x", 5)])
def test_odd_limit_values(closed_window, limit, allowed):
    # Below one counts as one, so a sender is never stopped for good; a missing or non-numeric
    # limit sets none.
    chan = controller({"Session": 5, "ReqQry": limit})
    send(chan, QRY, allowed)
    assert not chan.enable_reqtime(QRY)


def test_channel_without_limits_admits_everything():
    chan = lw.ThreadChan()
    send(chan, QRY, 50)


def test_refused_sender_does_not_spin(closed_window, settings):
    # Senders ask again and again without pausing; the refusal itself must nap.
    chan = controller({"Session": 6, "ReqQry": 1})
    send(chan, QRY)
    wall0, cpu0 = time.monotonic(), time.thread_time()
    calls = 0
    while time.monotonic() - wall0 < 0.3:
        assert not chan.enable_reqtime(QRY)
        calls += 1
    wall, cpu = time.monotonic() - wall0, time.thread_time() - cpu0
    assert cpu < 0.25 * wall
    assert calls <= wall / settings.flow_control_poll + 5


def test_cpp_sender_reads_the_python_limits(window, settings):
    # A C++ sender thread takes the GIL only to read the limits map.
    limits = {"Session": 6, "OrderInsert": 2}
    chan = controller(limits)
    start = time.monotonic()
    hooks.admit_from_cpp(chan, "OrderInsert", 4)
    assert time.monotonic() - start >= window * 0.9
    # Its last sends were recorded: they hold the window, now long, whatever the time since.
    settings.flow_control_window = SAFETY
    assert not chan.enable_reqtime(INSERT)

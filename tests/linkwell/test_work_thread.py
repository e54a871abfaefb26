import gc
import queue
import subprocess
import sys
import threading
import weakref

import pytest

import velmora.linkwell as lw
from velmora.libs._coretest import linkwell as hooks
from linkwell_helpers import SAFETY


def test_runs_target_once_with_its_arguments():
    calls = []
    started, release = threading.Event(), threading.Event()

    def target(a, b, c=None):
        calls.append((a, b, c))
        started.set()
        release.wait(SAFETY)

    w = lw.WorkThread(target, args=(1, 2), kwargs={"c": 3}, name_prefix="TD_whilereq")
    assert not w.is_alive()
    w.start()
    assert started.wait(SAFETY)
    assert w.is_alive()
    w.join(0.01)
    assert w.is_alive()
    release.set()
    w.join()
    assert not w.is_alive()
    assert calls == [(1, 2, 3)]
    assert w.name.startswith("TD_whilereq-")


def test_names_count_per_prefix():
    names = [lw.WorkThread(lambda: None, name_prefix="TD_countme").name for _ in range(3)]
    numbers = [int(n.rsplit("-", 1)[1]) for n in names]
    assert all(n.startswith("TD_countme-") for n in names)
    assert numbers == sorted(set(numbers)) and numbers[2] - numbers[0] == 2


def test_thread_name_is_visible_to_the_target():
    seen = []
    w = lw.WorkThread(lambda: seen.append(threading.current_thread().name), name_prefix="TD_x")
    w.start()
    w.join()
    assert seen == [w.name]


@pytest.mark.parametrize("daemon", [True, False])
def test_daemon_setting(daemon):
    assert lw.WorkThread(lambda: None, daemon=daemon).daemon is daemon


@pytest.mark.parametrize("make_queue", [lw.ThreadChan, queue.Queue])
def test_escaping_error_is_reported_on_exception_queue(make_queue):
    reports = make_queue()

    def target(code):
        raise KeyError(f"no order {code}")

    w = lw.WorkThread(target, args=("A1",), exception_queue=reports, name_prefix="TD_whilereq")
    w.start()
    w.join()
    assert not w.is_alive()
    report = reports.get(timeout=SAFETY)
    assert isinstance(report, str)
    assert report.startswith(f"Exception in thread {w.name}:\nTraceback (most recent call last):")
    assert "in target" in report
    assert report.rstrip().endswith("KeyError: 'no order A1'")


def test_normal_return_reports_nothing():
    reports = lw.ThreadChan()
    w = lw.WorkThread(lambda: 42, exception_queue=reports)
    w.start()
    w.join()
    assert reports.empty()


def test_error_without_exception_queue_reaches_threading_excepthook(monkeypatch):
    hooked = []
    monkeypatch.setattr(threading, "excepthook", hooked.append)

    def target():
        raise ValueError("lost?")

    w = lw.WorkThread(target)
    w.start()
    w.join()
    assert len(hooked) == 1
    assert isinstance(hooked[0].exc_value, ValueError)
    assert hooked[0].thread.name == w.name


def test_cpp_worker_reports_its_failure():
    reports = lw.ThreadChan()
    name = hooks.fail_cpp_work_thread(reports, "TD_whilereq_order", "front gone")
    assert name.startswith("TD_whilereq_order-")
    assert reports.get(timeout=SAFETY) == f"Exception in thread {name}:\nfront gone"
    assert reports.empty()


class Session:
    def __init__(self):
        self.worker = lw.WorkThread(self.loop)

    def loop(self):
        pass


def test_cpp_worker_has_its_kernel_id_and_name_when_start_returns():
    # A caller may read /proc/self/task/<native_id> at once, as it may for a threading.Thread.
    seen = hooks.cpp_workers_at_start(50)
    assert len({tid for tid, _, _ in seen}) == 50
    for tid, comm, name in seen:
        assert tid > 0 and comm == name[:15], (tid, comm, name)


def test_unstarted_worker_of_a_dropped_session_is_collected():
    # session -> worker -> thread -> bound method -> session: the collector must see the cycle.
    session = Session()
    ref = weakref.ref(session)
    del session
    gc.collect()
    assert ref() is None


@pytest.mark.parametrize("join", [True, False])
def test_waiting_for_a_cpp_worker_lets_go_of_the_gil(join):
    # The worker calls into Python while its owner, holding the GIL, waits for it. Run apart:
    # a wait that kept the GIL would stall the whole interpreter.
    script = f"""
from velmora.libs._coretest import linkwell as hooks
called = []
hooks.cpp_worker_calling(lambda: called.append(1), {join})
assert called == [1]
"""
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          timeout=SAFETY)
    assert (done.returncode, done.stderr) == (0, "")

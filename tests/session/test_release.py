"""Release ends the session: every worker stops and is waited for, and the session's threads and
memory go with it."""

import gc
import sys
import threading

import pytest

from velmora import linkwell

from live_session import log_text, sessions, started, stop, wait_for, workers
from process_threads import thread_names

OURS = ("WorkThread", "TD_whilereq", "ctp-trader")  # the session's and its CTP API's threads


def native_threads():
    names = thread_names()
    return len(names), sum(name.startswith(OURS) for name in names)


def rss_mb():
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:")) / 1024


def sanitized():
    """AddressSanitizer keeps freed memory in quarantine: RSS says nothing under it."""
    with open("/proc/self/maps") as f:
        return "libasan" in f.read()


def test_release_ends_every_worker_and_lets_the_object_go(session):
    api = session(quote_queue=linkwell.ThreadChan())
    assert wait_for(lambda: "连接成功" in log_text(api))
    refs = sys.getrefcount(api)
    api.Release()
    assert [name for name, t in workers(api).items() if t.is_alive()] == []
    assert len(workers(api)) == 11
    assert sys.getrefcount(api) == refs - 1  # the session no longer keeps itself
    api._Join()  # answers at once after the release
    # Nothing reads the channels any more: an order put now stays there, far from the API.
    api._Orderqueue.put({"reqfuncname": "cancel_order"})
    assert api._Orderqueue.qsize() == 1
    api.Release()  # a second Release changes nothing
    assert api._Orderqueue.qsize() == 1


class HeldChan:
    """A request channel whose reader is held until `free` is set; it takes no stop item."""

    def __init__(self):
        self.free = threading.Event()

    def get(self):
        self.free.wait()
        return "exception"

    def put(self, item):
        pass


def test_a_reader_held_in_a_users_channel_is_named_and_keeps_the_session(session,
                                                                         short_settings):
    # The held reader is waited for this long; the other workers, which end at once, have as
    # long to do it on a busy machine.
    short_settings.close_join_timeout = 1.0
    reqs = HeldChan()
    api = session(Reqqueue=reqs)
    refs = sys.getrefcount(api)
    api.Release()
    assert f"线程仍在运行:{api.reqoperation.name}\n" in log_text(api)
    assert [name for name, t in workers(api).items() if t.is_alive()] == ["reqoperation"]
    assert sys.getrefcount(api) == refs  # its thread still works on it
    reqs.free.set()
    assert api.reqoperation.join(2.0)


def test_fifty_released_sessions_leave_no_thread_and_no_memory(tmp_path, front, short_settings):
    short_settings.flow_control_window = 0.01  # start-up loading at full speed
    make, made = sessions(tmp_path, front)

    def one(login):
        api = make()
        if login:
            assert wait_for(lambda: api._is_login, timeout=10.0)
        stop(api)
        made.clear()

    for _ in range(3):  # what the process loads once (tables, modules) is loaded by now
        one(login=True)
    gc.collect()
    py_threads, (threads, ours), rss = threading.active_count(), native_threads(), rss_mb()
    for i in range(50):
        one(login=i % 2 == 0)
    gc.collect()
    assert threading.active_count() == py_threads
    now, ours_now = native_threads()
    assert ours_now == ours
    assert now - threads < 5  # polars may grow its own pool; one leaked session alone adds 9
    if not sanitized():
        # A leak of 2 MB a session would add 100 MB; 50 sessions really freed add next to none.
        assert rss_mb() - rss < 16


def test_a_release_given_up_on_another_threads_hold_says_so_and_ends_when_made_again(
        session, short_settings):
    # Held once the start-up has finished: logged in, its last steps still take the lock.
    api = started(session(Notify={"ans_queue": linkwell.ThreadChan(),
                                  "rtn_queue": linkwell.ThreadChan()}))
    short_settings.query_answer_timeout = 0.5
    short_settings.order_answer_timeout = 0.5
    held, free = threading.Event(), threading.Event()

    def hold():
        with api.data_lock:
            held.set()
            free.wait(30.0)

    holder = threading.Thread(target=hold, daemon=True)
    holder.start()
    assert held.wait(10.0)
    # A line that waits for the hold: an insert given up on it.
    withdrawn = api.insert_order({"InstrumentID": "rb2601", "Direction": "Buy", "Offset": "Open",
                                  "Volume": 1, "LimitPrice": 3000.0})
    assert ":等待超时已撤回,未发送" in withdrawn
    try:
        api.Release()
    except TimeoutError as e:
        words = str(e)
    else:
        pytest.fail("Release waited past its bound, or ended with a line unwritten")
    assert words == ("Release:等待data_lock超时(0.5秒),其他线程仍持有该锁;交易接口已释放"
                     ";日志尚未写完,由持有该锁的线程释放该锁时写入;该锁释放后可再调用Release")
    assert [name for name, t in workers(api).items() if t.is_alive()] == []
    free.set()
    holder.join(10.0)
    # The line is written as the lock is let go; Release, made again, ends what is left.
    assert withdrawn.strip() in log_text(api)
    assert api.Release() is None

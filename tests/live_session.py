"""What the live-session suites share: settings shortened for one test, waiting on a condition,
the session's log, a closed front, and making and ending sessions on a paper front."""

import contextlib
import glob
import os
import socket
import threading
import time

import pytest

from velmora import linkwell, paper
from velmora.libs import _coretest, korvane

BROKER, USER, PASSWORD = "4400", "u1", "pw"
# Waits of a session shortened for tests.
SHORT = {"connect_watchdog": 5.0, "login_poll": 0.02, "front_probe_timeout": 0.5,
         "ctp_reconnect_interval": 0.05, "book_save_interval": 0.01}


@pytest.fixture
def exchange():
    """A paper exchange with the suites' account (imported into a suite's conftest)."""
    ex = paper.Exchange("20261212")
    ex.add_account(BROKER, USER, PASSWORD)
    yield ex
    ex.close()


def rb_exchange(instrument, margin, close_today):
    """A paper exchange with the suites' account, one rb instrument and its rates: margin by
    money on both sides, commission 0.0001 of the money to open or close, close_today for
    today's lots."""
    ex = paper.Exchange("20261212")
    ex.add_account(BROKER, USER, PASSWORD, Balance=1_000_000.0)
    ex.load_instruments([instrument])
    ex.load_margin_rates([dict(InstrumentID="rb", LongMarginRatioByMoney=margin,
                               ShortMarginRatioByMoney=margin)])
    ex.load_commission_rates([dict(InstrumentID="rb", OpenRatioByMoney=0.0001,
                                   CloseRatioByMoney=0.0001, CloseTodayRatioByMoney=close_today)])
    return ex


@pytest.fixture
def front(exchange):
    return exchange.open_trader_front()


def set_settings(values):
    """Sets the given settings of the process ({name: value})."""
    for name, value in values.items():
        setattr(_coretest.settings, name, value)


def shortened(values):
    """Sets the given settings for one test and restores them after (a generator fixture body):
    every setting, so that one the test itself changes does not reach the next test."""
    saved = {name: getattr(_coretest.settings, name) for name in dir(_coretest.settings)
             if not name.startswith("_")}
    set_settings(values)
    yield _coretest.settings
    for name, value in saved.items():
        setattr(_coretest.settings, name, value)


def as_dict(record):
    """A CTP record's fields by name; None stays None."""
    if record is None:
        return None
    return {n: getattr(record, n) for n in dir(record) if n[:1].isupper()}


class RaisingGet:
    """A user's channel whose get() raises `fails` times, then hands over what was put."""

    def __init__(self, fails):
        self.inner, self.fails = linkwell.ThreadChan(), fails

    def put(self, item, *args, **kw):
        self.inner.put(item)

    def get(self, *args, **kw):
        if self.fails > 0:
            self.fails -= 1
            raise RuntimeError("get")
        return self.inner.get(*args, **kw)

    def empty(self):
        return self.fails > 0 or self.inner.empty()


class HeldConsole:
    """sys.stdout of a terminal that takes no more for a while: whoever writes a line holding
    `words` waits there until `go`; everything else passes."""

    def __init__(self, inner, words):
        self.inner, self.words = inner, words
        self.holding, self.go = threading.Event(), threading.Event()

    def write(self, text):
        if self.words in text:
            self.holding.set()
            self.go.wait()
        return self.inner.write(text)

    def flush(self):
        self.inner.flush()


class HeldItem:
    """An item of a session's order-return channel (`_OnRtnOrderqueue`) whose text form waits for
    `go`: the order-return consumer, logging it, stops there, holding no lock of the session's,
    and the order returns behind it wait."""

    def __init__(self):
        self.taken, self.go = threading.Event(), threading.Event()

    def __str__(self):
        self.taken.set()
        self.go.wait()
        return "held"


class FailingChan:
    """A request channel that cannot be read at all once `fail` is set: it has no get() to call
    (a get() that raises is read again, and fails no worker)."""

    def __init__(self):
        self.fail = threading.Event()

    def __getattr__(self, name):
        if name != "get":
            raise AttributeError(name)
        self.fail.wait()
        raise RuntimeError("boom")

    def put(self, item):
        pass


# What a look taken too early raises: a file the save thread has not written yet, a record not
# booked yet, a list not that long yet. While it waits, wait_for reads them as "not yet"; its last
# look lets them through, so a key or file that never comes still fails the test with its own
# error. Any other error (a wrong type, a failed assertion) fails the test at once.
NOT_YET = (FileNotFoundError, KeyError, IndexError)


# The longest a test waits for an event it means: a safety net, far above the event's time on a
# machine running four copies of the suites at once, sanitizers included. It costs nothing when
# the event comes; a shorter wait only fails a right session on a busy machine.
WAIT = 60.0


def wait_for(predicate, timeout=WAIT, step=0.005):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            if predicate():
                return True
        except NOT_YET:
            pass
        time.sleep(step)
    return predicate()


# The futex call's number, by machine: a thread blocked on a condition variable is in it. None
# where it is not known: only the tests that read a thread's wait skip there.
FUTEX = {"x86_64": 202, "aarch64": 98}.get(os.uname().machine)


def futex_wait(thread):
    """(address, operation, timed) of the futex wait a thread is blocked in, or None while it is in
    none: a mutex it waits for, or a condition (timed when the wait has a time-out). Read from the
    kernel's view of the thread: a thread found by its native id, one that has none (the
    exchange's) by its name. Names repeat once a run has started ten thousand workers."""
    if FUTEX is None:
        pytest.skip(f"the futex call's number on {os.uname().machine} is not known")
    native_id = getattr(thread, "native_id", None)
    if native_id:
        return futex_wait_of(native_id)
    for tid in os.listdir("/proc/self/task"):
        try:
            with open(f"/proc/self/task/{tid}/comm") as f:
                if f.read().strip() == thread.name[:15]:
                    return futex_wait_of(tid)
        except OSError:
            continue
    return None


def futex_wait_of(tid):
    try:
        with open(f"/proc/self/task/{tid}/syscall") as f:
            call = f.read().split()
    except OSError:
        return None
    # The number, then the arguments: a futex wait's first is its address, its second its
    # operation, its fourth its time-out, 0x0 for none.
    if len(call) > 4 and call[0] == str(FUTEX):
        return call[1], int(call[2], 16), int(call[4], 16) != 0
    return None


def in_timed_wait(thread):
    """True while a worker thread is blocked on a condition with a time-out (a channel's untimed
    get, where an idle consumer waits, has none)."""
    wait = futex_wait(thread)
    return wait is not None and wait[2]


def awaiting_answer(api):
    """True once the query sender, its query on the road, waits for the answer: the query's
    time-out is set from then on, so that a setting changed now reaches only later queries."""
    return in_timed_wait(api.sendreqqry)


def in_mutex_wait(thread):
    """True while a worker thread waits for a mutex: a plain futex wait (FUTEX_WAIT), where a
    condition's wait, such as an idle consumer's, waits on a bit set."""
    wait = futex_wait(thread)
    return wait is not None and wait[1] & 0x7F == 0


@contextlib.contextmanager
def held_by_another_thread(api, bound=30.0):
    """For the block, the session's data_lock held by a user thread of its own, taken before the
    block starts and let go as it ends (at the latest twice `bound` after it was taken)."""
    holding, go = threading.Event(), threading.Event()

    def hold():
        with api.data_lock:
            holding.set()
            go.wait(2 * bound)

    holder = threading.Thread(target=hold, daemon=True)
    holder.start()
    assert holding.wait(bound), "the holder never took the lock"
    try:
        yield
    finally:
        go.set()
        holder.join(bound)


def on_one_lock(threads):
    """True while every thread is blocked in a futex wait on one address: the mutex they all wait
    for, with a time-out or without (a condition's waiters wait on a word of its own)."""
    waits = [futex_wait(t) for t in threads]
    return all(w is not None for w in waits) and len({w[0] for w in waits}) == 1


def in_idle_wait(thread):
    """True while a worker thread waits, without a time-out, on a condition: a consumer whose
    channel holds nothing for it."""
    wait = futex_wait(thread)
    return wait is not None and wait[1] & 0x7F != 0 and not wait[2]


def first_items(chan, n, timeout=5.0):
    """The first n items of a channel, once it holds them (later ones may follow)."""
    assert wait_for(lambda: chan.qsize() >= n, timeout), chan.qsize()
    return [chan.get_nowait() for _ in range(n)]


def in_threads(calls):
    """Runs each call on a thread of its own: (threads, got), where got fills with
    {name: what the call returned} as they return."""
    got = {}
    threads = [threading.Thread(target=lambda n=n, c=c: got.__setitem__(n, c()))
               for n, c in calls.items()]
    for t in threads:
        t.start()
    return threads, got


def log_text(api):
    """Everything in the session's dated log files. A file read while the session writes to it may
    end inside a character: that partial character is left out."""
    return "".join(open(p, encoding="utf-8", errors="ignore").read()
                   for p in sorted(glob.glob(os.path.join(api._logfile, "*.txt"))))


# The sockets that keep closed addresses' ports bound, without listening, for the whole run: a
# front started later cannot take one.
_RESERVED = []


def closed_address():
    """A loopback address where nothing listens: a connect is refused at once."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    _RESERVED.append(s)
    return f"tcp://127.0.0.1:{s.getsockname()[1]}"


def sessions(tmp_path, front, **defaults):
    """(make, made): make(**kw) creates a TraderApi (or kw's `cls`, a subclass) on the paper front
    (of the suites' user unless kw names a UserID) with the user's channels and folder filled in
    (and `defaults` where the test gives nothing); made lists them, for the fixture to stop()
    each."""
    made = []

    def make(**kw):
        for name, value in defaults.items():
            kw.setdefault(name, value() if callable(value) else value)
        kw.setdefault("TradeFrontAddr", [front.address])
        kw.setdefault("AuthCode", "code")
        kw.setdefault("Reqqueue", linkwell.ThreadChan())
        kw.setdefault("Orderqueue", linkwell.ThreadChan())
        kw.setdefault("VMexception_queue", linkwell.ThreadChan())
        kw.setdefault("flowfile", str(tmp_path))
        cls = kw.pop("cls", korvane.TraderApi)
        api = cls(kw.pop("BrokerID", BROKER), kw.pop("UserID", USER), PASSWORD, **kw)
        made.append(api)
        return api

    return make, made


def started(api):
    """The session, once its start-up has put its True on "ans_queue" (its Notify must have one).
    `_is_login` is set before the start-up's last steps, which still take data_lock: a test that
    holds the lock or shortens a time-out from there on waits for this instead."""
    assert api._Notify["ans_queue"].get(timeout=WAIT) is True
    return api


def started_sessions(tmp_path, front, **defaults):
    """A fixture body: yields start(**kw), which makes a session as sessions() does (its Notify
    must have "ans_queue") and waits for the start-up to finish; stops them all after."""
    make, made = sessions(tmp_path, front, **defaults)

    def start(**kw):
        return started(make(**kw))

    yield start
    for api in made:
        stop(api)


THREADS = ("sendreqqry", "sendreqqry_order", "sendrsp", "sendOnRtnOrder", "sendOnRtnTrade",
           "newquote", "init_queue", "exception", "reqoperation", "orderoperation", "savedata")


def workers(api):
    """{attribute: thread} of every worker of the session (the quote thread only when it was
    started)."""
    found = {name: getattr(api, name, None) for name in THREADS}
    return {name: t for name, t in found.items() if t is not None}


def stop(api):
    """Ends the session: Release stops every worker and waits for it, so nothing of this
    session runs on, or logs, into the next test."""
    api.Release()
    # Release waits settings.close_join_timeout for each; a loaded machine (or a sanitizer) may
    # need longer, a thread that never ends fails here.
    running = [f"{name} ({t.name})" for name, t in workers(api).items() if not t.join(10.0)]
    assert not running, f"still running after Release: {running}"

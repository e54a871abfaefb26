"""api.data_lock: the workers' own re-entrant lock, held from Python."""

import re
import subprocess
import sys
import threading

import pytest

from velmora import linkwell
from velmora.demo import account

from live_session import SHORT, USER, log_text, shortened, wait_for


@pytest.fixture(autouse=True)
def quick_flow(short_settings):
    yield from shortened({"flow_control_window": 0.01})


def in_thread(f):
    """f's result (or the exception it raised) when run on another thread."""
    out = {}

    def run():
        try:
            out["result"] = f()
        except Exception as e:  # noqa: BLE001 - handed back to the test
            out["result"] = e

    t = threading.Thread(target=run)
    t.start()
    t.join(5.0)
    return out["result"]


def test_a_held_lock_keeps_a_reconnection_from_reloading_the_books(session, exchange, front):
    account.load(exchange, USER)
    answers = linkwell.ThreadChan()
    api = session(Notify={"ans_queue": answers, "rtn_queue": linkwell.ThreadChan()},
                  Subscribequeue=linkwell.ThreadChan())
    assert answers.get(timeout=20.0) is True
    orders, trades = api._OrderDict, api._TradeDict
    assert orders and trades
    with api.data_lock:
        front.drop_connections(4097)
        # The lost connection is not even logged: its line waits for the lock, and so do the
        # next connection's clearing and reload. Reading the books takes the lock again on this
        # thread.
        changed = wait_for(lambda: "交易连接失败" in log_text(api) or api._OrderDict != orders
                           or api._TradeDict != trades, timeout=0.3)
        assert not changed
    assert wait_for(lambda: "交易连接失败" in log_text(api))
    assert answers.get(timeout=20.0) is True
    assert wait_for(lambda: log_text(api).count("初始化完成") == 2)
    assert (api._OrderDict.keys(), api._TradeDict.keys()) == (orders.keys(), trades.keys())


def test_reentry_and_holding_thread(session):
    api = session()
    lock = api.data_lock
    assert lock is api.data_lock
    with lock:
        assert api.data_lock.acquire() is True  # again, on the same thread
        assert lock._is_owned()
        assert in_thread(lambda: lock.acquire(blocking=False)) is False
        assert in_thread(lambda: lock.acquire(timeout=0.02)) is False
        assert isinstance(in_thread(lock.release), RuntimeError)
        lock.release()
        assert lock._is_owned()  # once more to let go
    assert not lock._is_owned()
    with pytest.raises(RuntimeError, match="cannot release un-acquired lock"):
        lock.release()
    # Free again: another thread takes it and lets it go (after the session's workers, which
    # take it too, however busy the machine).
    assert in_thread(lambda: (lock.acquire(timeout=10.0), lock.release())) == (True, None)


def test_a_waiting_thread_gets_the_lock_once_it_is_let_go(session):
    lock = session().data_lock
    got = threading.Event()

    def wait():
        with lock:
            got.set()

    lock.acquire()
    waiter = threading.Thread(target=wait)
    waiter.start()
    # The waiter waits without the GIL: this thread goes on meanwhile.
    assert not got.wait(0.05)
    lock.release()
    assert got.wait(5.0)
    waiter.join()


@pytest.mark.parametrize("kw, error", [
    (dict(blocking=False, timeout=1.0), ValueError),
    (dict(timeout=-2.0), ValueError),
    (dict(timeout=1e300), OverflowError),
])
def test_acquire_arguments_checked_as_for_a_python_lock(session, kw, error):
    lock = session().data_lock
    with pytest.raises(error):
        lock.acquire(**kw)
    assert not lock._is_owned()


class Untestable:
    def __bool__(self):
        raise RuntimeError("no truth")


NAN = float("nan")
# acquire's arguments as a caller may give them: by position or by name, of any kind.
ACQUIRE_ARGUMENTS = [
    ((0,), {}), ((1,), {}), ((), dict(blocking=2)), ((), dict(blocking=[])),
    ((), dict(blocking=None)), ((Untestable(),), {}), ((True, 0.01), {}),
    ((), dict(timeout=NAN)), ((False,), dict(timeout=NAN)), ((), dict(timeout=None)),
    ((), dict(timeout="1")), ((), dict(timeout=1j)), ((), dict(timeout=True)),
    ((), dict(timeout=0)), ((), dict(timeout=-1)), ((), dict(timeout=-1.0)),
    ((), dict(timeout=-0.9999999999)), ((), dict(timeout=-1.0000000001)),
    ((), dict(timeout=-0.5)), ((), dict(timeout=-2)), ((False,), dict(timeout=-1)),
    ((False,), dict(timeout=0)), ((False,), dict(timeout=1.0)),
    ((), dict(timeout=1e300)), ((), dict(timeout=float("inf"))), ((), dict(timeout=-1e300)),
    ((), dict(timeout=1e10)), ((), dict(timeout=2**33)), ((), dict(timeout=2**40)),
    ((), dict(timeout=2**70)), ((), dict(timeout=-2**70)),
    ((), dict(timeout=threading.TIMEOUT_MAX)), ((), dict(timeout=9223372036.854775)),
    ((1, 2, 3), {}), ((), dict(wait=1)), ((True,), dict(blocking=True)),
]


def outcome(lock, args, kw):
    """What acquire(*args, **kw) gives on a lock this thread holds already (so that no worker
    holding the session's lock can make a call that does not wait answer False): True or False,
    or the error's type and words; every hold taken is let go again."""
    with lock:
        try:
            got = lock.acquire(*args, **kw)
        except Exception as e:  # noqa: BLE001 - compared with the Python lock's
            return type(e), str(e)
        if got:
            lock.release()
        return got


def test_acquire_takes_and_refuses_what_a_python_rlock_does(session):
    lock = session().data_lock
    for args, kw in ACQUIRE_ARGUMENTS:
        assert outcome(lock, args, kw) == outcome(threading.RLock(), args, kw), (args, kw)
        assert not lock._is_owned()


# The process ends while a user thread holds data_lock, after a cancel it made under the lock:
# the cancel's line waits for the lock to be written.
ENDS_UNDER_THE_LOCK = r'''
import threading, time
from velmora import linkwell, paper
from velmora.demo import account
from velmora.libs import _coretest, korvane
for name, value in {short!r}.items():
    setattr(_coretest.settings, name, value)
_coretest.settings.flow_control_window = 0.01
_coretest.settings.close_join_timeout = {wait!r}
ex = paper.Exchange(account.TRADING_DAY)
ex.add_account("4400", "u1", "pw", Balance=2_000_000.0)
account.load(ex, "u1")
front = ex.open_trader_front()
notify = {{k: linkwell.ThreadChan() for k in ("rtn_queue", "ans_queue", "ans_order_queue")}}
api = korvane.TraderApi("4400", "u1", "pw", AuthCode="code", TradeFrontAddr=[front.address],
                        Reqqueue=linkwell.ThreadChan(), Orderqueue=linkwell.ThreadChan(),
                        Notify=notify, flowfile={folder!r})
assert notify["ans_queue"].get(timeout=60.0) is True
base = next(q for q in account.quotes() if q["InstrumentID"] == "rb2601")
(oid,) = api.insert_order(dict(InstrumentID="rb2601", ExchangeID="SHFE", Direction="Buy",
                               Offset="Open", Volume=1, HedgeFlag="1", OrderMemo="",
                               LimitPrice=base["LastPrice"] - 20, advanced=None,
                               avoid_self_trade=False))
cancelled = threading.Event()

def hold():
    with api.data_lock:
        print("cancel:", api.cancel_order({{"order_id": oid, "OrderMemo": ""}}), flush=True)
        cancelled.set()
        time.sleep(3600)

threading.Thread(target=hold, daemon=True).start()
assert cancelled.wait(60.0)
{end}
'''


# The program ends holding its session, or having let go of it (the holding thread keeps it).
@pytest.mark.parametrize("end", ["", "del api"])
def test_lines_still_queued_as_the_process_ends_are_counted_on_stderr(tmp_path, end):
    script = ENDS_UNDER_THE_LOCK.format(short=SHORT, wait=0.5, folder=str(tmp_path), end=end)
    # The child's whole run at most: a safety net far above its time on a busy machine.
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          timeout=600)
    assert done.returncode == 0, done.stdout + done.stderr
    assert "vmtrd撤单已报送" in done.stdout
    # The exit waited for the lock as long as it waits for a worker, then said what was lost.
    lost = re.search(r" -会话结束时data_lock仍被占用,(\d+)行日志未能写入:(.*)\n", done.stderr)
    assert lost, done.stderr
    assert int(lost.group(1)) >= 1
    assert lost.group(2).startswith(str(tmp_path))

import asyncio
import concurrent.futures
import datetime
import os
import re
import threading

import pytest

from velmora.libs import korvane

NOT_STARTED = "事件循环未启动，请先调用 start_loop()"
SEP = "\n------------------------------\n"
WAIT = 10  # bound on waits for work that finishes at once; never reached when correct


def dispose(r):
    r.stop_loop()
    if not r._loop.is_closed():  # never started: nothing else closes its loop
        r._loop.close()
        r._executor.shutdown()


@pytest.fixture
def runner(tmp_path):
    r = korvane.AsyncTaskRunner(str(tmp_path), _print=False, sf="_task")
    yield r
    dispose(r)


def read_log(folder, sf="_task"):
    path = os.path.join(folder, datetime.date.today().strftime("%Y-%m-%d") + sf + ".txt")
    with open(path, encoding="utf-8") as f:
        return f.read()


async def answer(v):
    return v


async def fail(msg):
    raise ValueError(msg)


def test_new_runner_starts_nothing(tmp_path):
    threads = threading.active_count()
    r = korvane.AsyncTaskRunner(str(tmp_path))
    assert r._loop_running is False and r._loop_thread is None
    assert (r._logfile, r._print, r.sf) == (str(tmp_path), True, "")
    assert threading.active_count() == threads
    r.stop_loop()  # never started: returns at once
    assert r._loop_running is False
    dispose(r)


def test_logfile_is_required():
    with pytest.raises(TypeError):
        korvane.AsyncTaskRunner()


def test_start_twice_keeps_one_thread(runner):
    runner.start_loop()
    thread = runner._loop_thread
    threads = threading.active_count()
    runner.start_loop()
    assert runner._loop_thread is thread and threading.active_count() == threads
    assert runner._loop_running is True and thread.daemon
    assert isinstance(thread, korvane.linkwell.WorkThread)


def test_result_and_no_log_for_success(runner, tmp_path):
    runner.start_loop()
    fut = runner.submit_async_task(answer(42))
    assert isinstance(fut, concurrent.futures.Future)
    assert fut.result(timeout=WAIT) == 42
    runner.on_task_complete(fut)
    assert os.listdir(tmp_path) == []


def test_submit_from_another_thread(runner):
    runner.start_loop()
    box = []
    t = threading.Thread(target=lambda: box.append(runner.submit_async_task(answer(7))))
    t.start()
    t.join()
    assert box[0].result(timeout=WAIT) == 7


def test_submit_refused_before_start_and_after_stop(runner):
    coro = answer(1)
    with pytest.raises(RuntimeError, match=re.escape(NOT_STARTED)):
        runner.submit_async_task(coro)
    coro.close()
    runner.start_loop()
    runner.stop_loop()
    assert runner._loop_running is False and not runner._loop_thread.is_alive()
    coro = answer(1)
    with pytest.raises(RuntimeError, match=re.escape(NOT_STARTED)):
        runner.submit_async_task(coro)
    coro.close()


def test_restart_of_an_ended_runner_is_refused(runner):
    runner.start_loop()
    runner.stop_loop()
    with pytest.raises(RuntimeError):
        runner.start_loop()
    assert runner._loop_running is False


@pytest.mark.parametrize("to_console", [True, False])
def test_failure_is_logged_with_its_traceback(tmp_path, capsys, to_console):
    r = korvane.AsyncTaskRunner(str(tmp_path), to_console, "_err")
    r.start_loop()
    try:
        fut = r.submit_async_task(fail("boom"))
        with pytest.raises(ValueError):
            fut.result(timeout=WAIT)
        r.on_task_complete(fut)
    finally:
        r.stop_loop()
    text = read_log(str(tmp_path), "_err")
    m = re.fullmatch(
        r"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(?:\.\d{6})?) -(Traceback \(most recent call last\):\n"
        r".*\n)\n" + re.escape(SEP),
        text,
        re.S,
    )
    assert m, text
    assert m.group(2).endswith("ValueError: boom\n")
    assert 'in fail\n    raise ValueError(msg)' in m.group(2)
    out = capsys.readouterr().out
    assert out == (text[: -len(SEP)] + "\n" if to_console else "")


def test_on_task_complete_as_done_callback(runner, tmp_path):
    runner.start_loop()
    fut = runner.submit_async_task(fail("late"))
    done = threading.Event()
    fut.add_done_callback(runner.on_task_complete)
    fut.add_done_callback(lambda f: done.set())
    assert done.wait(WAIT)
    assert "ValueError: late\n" in read_log(str(tmp_path))


def test_cancelled_future_raises_and_writes_nothing(runner, tmp_path):
    fut = concurrent.futures.Future()
    fut.cancel()
    with pytest.raises(concurrent.futures.CancelledError):
        runner.on_task_complete(fut)
    assert os.listdir(tmp_path) == []


def test_async_wrapper_runs_blocking_function_on_the_pool(runner):
    runner.start_loop()
    release = threading.Event()
    seen = {}

    def f(a, b, k):
        seen["thread"] = threading.current_thread()
        # Only another coroutine on the loop can set this: the loop keeps running.
        assert release.wait(WAIT)
        return a + b * k

    async def opener():
        release.set()

    async def main():
        call = asyncio.ensure_future(runner.async_wrapper(f, 1, 2, k=3))
        await asyncio.sleep(0)
        await opener()
        return await call

    assert runner.submit_async_task(main()).result(timeout=WAIT) == 7
    assert seen["thread"] is not runner._loop_thread
    assert seen["thread"] is not threading.current_thread()


def test_async_wrapper_passes_the_error_on(runner):
    runner.start_loop()

    def f():
        raise KeyError("missing")

    async def main():
        return await runner.async_wrapper(f)

    with pytest.raises(KeyError, match="missing"):
        runner.submit_async_task(main()).result(timeout=WAIT)


def test_async_wrapper_creates_a_coroutine_and_runs_nothing(runner):
    calls = []
    coro = runner.async_wrapper(calls.append, 1)
    assert asyncio.iscoroutine(coro) and calls == []
    coro.close()


def test_stop_waits_for_blocking_functions_and_cancels_pending_tasks(runner):
    runner.start_loop()
    started, finished, cleaned = threading.Event(), threading.Event(), threading.Event()
    entered = threading.Event()

    def slow():
        started.set()
        finished.wait(0.05)  # short work still running when the stop comes
        finished.set()

    async def uses_pool():
        await runner.async_wrapper(slow)

    async def never_ends():
        entered.set()
        try:
            await asyncio.Event().wait()
        finally:
            cleaned.set()

    pool_task = runner.submit_async_task(uses_pool())
    waiting = runner.submit_async_task(never_ends())
    # A task the loop has not entered yet is cancelled without running its clean-up.
    assert started.wait(WAIT) and entered.wait(WAIT)
    runner.stop_loop()
    assert finished.is_set()
    # No caller is left waiting for ever on a task the loop will not run.
    assert waiting.cancelled() and cleaned.is_set()
    assert pool_task.done()
    assert runner._loop.is_closed()


def test_surface():
    cls = korvane.AsyncTaskRunner
    assert cls.__module__ == "korvane" and cls.__bases__ == (object,)
    ops = [n for n in vars(cls) if callable(vars(cls)[n])]
    assert ops == [
        "__init__", "start_loop", "stop_loop", "submit_async_task", "on_task_complete", "async_wrapper",
    ]
    assert asyncio.iscoroutinefunction(cls.async_wrapper)
    assert cls.submit_async_task.__annotations__ == {"return": concurrent.futures.Future}
    assert cls.on_task_complete.__annotations__ == {"future": concurrent.futures.Future}


@pytest.mark.parametrize(
    "name, doc",
    [
        ("__init__", "AsyncTaskRunner.__init__(self, logfile, _print=True, sf='')"),
        ("start_loop", "AsyncTaskRunner.start_loop(self)\n\n在独立线程中启动事件循环"),
        ("stop_loop", "AsyncTaskRunner.stop_loop(self)\n\n停止事件循环（线程安全）"),
        (
            "submit_async_task",
            "AsyncTaskRunner.submit_async_task(self, coro) -> Future\n\n提交异步任务到事件循环（线程安全）",
        ),
        ("on_task_complete", "AsyncTaskRunner.on_task_complete(self, future: Future)"),
        (
            "async_wrapper",
            "AsyncTaskRunner.async_wrapper(self, func, *args, **kws)\n\n"
            "将阻塞函数提交进线程池(若线程池已满需排队等待直到有线程执行结束),以支持协程中使用,"
            "事件循环工作在某单个线程中(可以不属于self.executor)",
        ),
    ],
)
def test_documentation_texts(name, doc):
    assert getattr(korvane.AsyncTaskRunner, name).__doc__ == doc

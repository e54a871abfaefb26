"""AsyncTaskRunner: a private event loop on a background thread, for strategy
code that wants coroutines beside the blocking trading calls."""

import asyncio
import datetime
import functools
import threading
import time
import traceback
from concurrent.futures import Future, ThreadPoolExecutor

from velmora import linkwell

_NOT_STARTED = "事件循环未启动，请先调用 start_loop()"
_ENDED = "事件循环已结束，请创建新的 AsyncTaskRunner"
# start_loop gives the new thread this long to enter the loop.
_START_PAUSE = 0.1


def _finish(runner):
    """End of the loop thread: no task is left pending and no caller waits for ever."""
    loop = runner._loop
    with runner._submit_lock:
        runner._closing = True
    try:
        # Blocking functions already handed to the pool run to their end,
        # queued ones included, before their awaiting tasks are cancelled.
        runner._executor.shutdown()
        while True:
            pending = [t for t in asyncio.all_tasks(loop) if not t.done()]
            if not pending:
                break
            for task in pending:
                task.cancel()
            loop.run_until_complete(asyncio.gather(*pending, return_exceptions=True))
        # Hands the outcomes of tasks that ended in the loop's last turn to their futures.
        loop.run_until_complete(asyncio.sleep(0))
    finally:
        loop.close()
        runner._loop_running = False


class AsyncTaskRunner:
    def __init__(self, logfile, _print=True, sf=''):
        """AsyncTaskRunner.__init__(self, logfile, _print=True, sf='')"""
        self._loop = asyncio.new_event_loop()
        self._loop_running = False
        self._loop_thread = None
        self._logfile = logfile
        self._print = _print
        self.sf = sf
        self._executor = ThreadPoolExecutor()
        self._loop.set_default_executor(self._executor)
        # Submissions and the loop's end exclude each other, so no coroutine
        # slips into a loop that will not run it.
        self._submit_lock = threading.Lock()
        self._closing = False

    def start_loop(self):
        """AsyncTaskRunner.start_loop(self)

        在独立线程中启动事件循环"""
        if self._loop_running:
            return
        if self._loop.is_closed():
            # The loop and its pool are gone for good; a new thread would fail at once.
            raise RuntimeError(_ENDED)

        def run_loop():
            asyncio.set_event_loop(self._loop)
            try:
                self._loop.run_forever()
            finally:
                _finish(self)

        self._loop_thread = linkwell.WorkThread(target=run_loop, args=(), kwargs={}, daemon=True)
        self._loop_thread.start()
        self._loop_running = True
        time.sleep(_START_PAUSE)

    def stop_loop(self):
        """AsyncTaskRunner.stop_loop(self)

        停止事件循环（线程安全）"""
        if not self._loop_running:
            return
        with self._submit_lock:
            self._closing = True
        try:
            self._loop.call_soon_threadsafe(self._loop.stop)
        except RuntimeError:
            pass  # the loop already ended by itself
        self._loop_thread.join()

    def submit_async_task(self, coro) -> Future:
        """AsyncTaskRunner.submit_async_task(self, coro) -> Future

        提交异步任务到事件循环（线程安全）"""
        with self._submit_lock:
            if not self._loop_running or self._closing:
                raise RuntimeError(_NOT_STARTED)
            return asyncio.run_coroutine_threadsafe(coro, self._loop)

    def on_task_complete(self, future: Future):
        """AsyncTaskRunner.on_task_complete(self, future: Future)"""
        exc = future.exception()
        if exc is None:
            return
        from velmora.libs import korvane

        text = "".join(traceback.format_exception(type(exc), exc, exc.__traceback__))
        korvane.logs_txt(f"{datetime.datetime.now()} -{text}\n", self._logfile, self._print, self.sf)

    async def async_wrapper(self, func, *args, **kws):
        """AsyncTaskRunner.async_wrapper(self, func, *args, **kws)

        将阻塞函数提交进线程池(若线程池已满需排队等待直到有线程执行结束),以支持协程中使用,事件循环工作在某单个线程中(可以不属于self.executor)"""
        bound_func = functools.partial(func, *args, **kws)
        return await self._loop.run_in_executor(self._executor, bound_func)

"""Ending a backtest: the one way to let go of a `TraderBackTestApi`, once its replay is over or
before (a strategy that fails or stops early ends it in `finally:`). Its workers end on the stop
item "exception" of the channel each reads; once all have ended, the session lets go of itself
and its books (with the caller's last reference to it).
"""

# The workers of a backtest session and the channel each ends on. The save thread goes first:
# its stop closes the books after its last write, and a reader whose get keeps failing stops
# reading then. The quote thread's stop ends a replay that is still running: it writes the
# report of what was booked and puts the end marker. The readers of the user's channels are
# stopped only once the save thread has ended, so that the request dispatcher ends on closed
# books and leaves its channel answered a while longer: an order put there after the end is
# refused rather than left without an answer.
_OWN = (("sendreqqry", "_sendReqQryqueue"), ("sendrsp", "_sendOnRspqueue"),
        ("savedata", "_save_data_queue"))
_USERS = (("newquote", "_quote_queue"), ("reqoperation", "_Reqqueue"))


def _stop(api, workers):
    for worker, channel in workers:
        thread = getattr(api, worker, None)
        if thread is not None and thread.is_alive():
            getattr(api, channel).put("exception")


def end_backtest(api, timeout=5.0):
    """Stops every worker of the backtest session `api` and waits up to `timeout` seconds for
    each, the replay included; True when all have ended. The user's request and quote channels
    get their stop item only while the session still reads them (they may serve another
    session). Ended before its end marker, the replay stops before its next quote, writes the
    report of what was booked and puts the end marker. An order put afterwards is refused: for
    `settings.requests_after_end` seconds the request channel is still read, until another
    session reads it."""
    _stop(api, _OWN)
    saver = getattr(api, "savedata", None)
    if saver is not None:
        saver.join(timeout)
    _stop(api, _USERS)
    ended = True
    for worker in [w for w, _c in _OWN + _USERS] + ["testquote"]:
        thread = getattr(api, worker, None)
        if thread is not None and not thread.join(timeout):
            ended = False
    return ended

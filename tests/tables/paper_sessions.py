"""A logged-in session on a paper account for the live tests of the table forms, shared by a
test module."""

from velmora import linkwell, paper

from live_session import BROKER, PASSWORD, SHORT, USER, shortened, started_sessions

TODAY = "20261212"


def paper_session(tmp_path_factory, load):
    """A fixture body: yields a logged-in session on a paper account that load(exchange, user)
    fills, with short time-outs; ends it and the exchange after."""
    settings = shortened(dict(SHORT, flow_control_window=0.01, query_answer_timeout=5.0))
    next(settings)
    ex = paper.Exchange(TODAY)
    ex.add_account(BROKER, USER, PASSWORD)
    load(ex, USER)
    sessions = started_sessions(tmp_path_factory.mktemp("tables"), ex.open_trader_front(),
                                Notify=lambda: {"ans_queue": linkwell.ThreadChan()})
    start = next(sessions)
    yield start()
    next(sessions, None)
    ex.close()
    next(settings, None)

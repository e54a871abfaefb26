"""The backtest's workers wait for its login on the login itself, not on a poll: with the poll
made longer than any test waits, the quotes and a request still come through at once."""

from session_kit import T0, Engine, Run, row
from velmora.libs import _coretest


def test_quotes_and_requests_start_without_waiting_for_a_poll(tmp_path, monkeypatch):
    monkeypatch.setattr(_coretest.settings, "login_poll", 120.0)
    engine = Engine([[row("rb2610", T0, 3500.0)]])
    engine.result_file = str(tmp_path)
    r = Run(engine, tmp_path)
    try:
        assert "Balance" in r.request("get_account")
        assert [q["InstrumentID"] for q in r.quotes(timeout=20)] == ["rb2610"]
    finally:
        r.end()

"""Position details on Dalian and Guangzhou carry the lots still open in time order of
opening (TimeFirstVolume) from the paper exchange into the session's book."""

from velmora import linkwell
from velmora.demo import account


def test_details_of_the_demo_account_show_their_time_first_volume(session, exchange):
    account.load(exchange, "u1")
    api = session(Subscribequeue=linkwell.ThreadChan())
    assert api._Notify["ans_queue"].get(timeout=20.0) is True
    details = list(api._PositionDetailDict.values())
    assert len(details) == len(account.HELD)
    assert any(d["ExchangeID"] == "DCE" and d["TimeFirstVolume"] > 0 for d in details)
    for d in details:
        counted = d["Volume"] if d["ExchangeID"] in ("DCE", "GFEX") else 0
        assert d["TimeFirstVolume"] == counted, d["InstrumentID"]
    assert api._PositionDetailData["TimeFirstVolume"].sum() == sum(
        d["TimeFirstVolume"] for d in details)

"""Position-detail answers: the detail book, its key, and the queries that finish the start-up."""

from books_helpers import answer, csv_text, record, startup_request


def detail(iid, volume, trade_id, direction="0", open_date="20261201", trade_type="0"):
    return record("CThostFtdcInvestorPositionDetailField", InstrumentID=iid, Volume=volume,
                  TradeID=trade_id, Direction=direction, OpenDate=open_date,
                  TradeType=trade_type, ExchangeID="DCE")


def queued(api, start):
    return [(r["reqfuncname"], r.get("InstrumentID"))
            for r in list(api._ReqID.values())[start:]]


def test_last_detail_answer_before_login_queues_rates_snapshots_and_funds(quiet):
    quiet._ProductPropertyDict = {
        "m2601": {"InstrumentID": "m2601", "ProductClass": "1"},
        "m2601-C-3000": {"InstrumentID": "m2601-C-3000", "ProductClass": "2",
                         "OptionsType": "1", "StrikePrice": 3000.0},
        "m2605": {"InstrumentID": "m2605", "ProductClass": "1"},
    }
    n = startup_request(quiet, "ReqQryInvestorPositionDetail")
    start = len(quiet._ReqID)
    answer(quiet, "OnRspQryInvestorPositionDetail", [
        detail("m2601", 0, "1"), detail("m2601-C-3000", 0, "2"), detail("m2601-C-3000", 2, "3"),
        detail("m2605", 1, "4"), detail("gone", 0, "5")], n=n)
    assert queued(quiet, start) == [
        ("ReqQryInstrumentMarginRate", None), ("ReqQryInstrumentCommissionRate", None),
        ("ReqQryOptionInstrCommRate", None),
        ("ReqQryInstrumentMarginRate", "m2601"), ("ReqQryInstrumentCommissionRate", "m2601"),
        ("ReqQryOptionInstrTradeCost", "m2601-C-3000"), ("ReqQryOptionInstrCommRate", None),
        ("ReqQryOptionInstrTradeCost", "m2601-C-3000"), ("ReqQryDepthMarketData", "m2601-C-3000"),
        ("ReqQryDepthMarketData", "m2605"),
        ("ReqQryTradingAccount", None)]
    cost = next(r for r in list(quiet._ReqID.values())[start:]
                if r["reqfuncname"] == "ReqQryOptionInstrTradeCost")
    assert (cost["InputPrice"], cost["UnderlyingPrice"], cost["HedgeFlag"], cost["no_back"]) == (
        3000.0, 0, "1", True)


def test_an_account_without_details_still_asks_for_rates_and_funds(quiet):
    # The answer of a query of no start-up chain (a caller's own, a lost connection's) asks none.
    start = len(quiet._ReqID)
    answer(quiet, "OnRspQryInvestorPositionDetail", [])
    assert queued(quiet, start) == []
    n = startup_request(quiet, "ReqQryInvestorPositionDetail")
    start = len(quiet._ReqID)
    answer(quiet, "OnRspQryInvestorPositionDetail", [], n=n)
    assert [n for n, _ in queued(quiet, start)] == [
        "ReqQryInstrumentMarginRate", "ReqQryInstrumentCommissionRate",
        "ReqQryOptionInstrCommRate", "ReqQryTradingAccount"]


def test_detail_keys_and_file_order(quiet):
    quiet._is_login = True  # no follow-ups
    answer(quiet, "OnRspQryInvestorPositionDetail", [
        detail("a", 1, "     10"), detail("a", 1, "      9", trade_type="#"),
        detail("a", 2, "      9", trade_type="0"), detail("a", 1, "      9", trade_type="4"),
        detail("a", 1, "      9", trade_type=""), detail("b", 1, "1", open_date="20261130")])
    book = quiet._PositionDetailDict
    assert list(book) == ["a202612010     100", "a202612010      90", "a202612010      94",
                          "b20261130010"]
    assert book["a202612010      90"]["TradeType"] == ""  # the later record, as received
    lines = csv_text(quiet, "positiondetail.csv").splitlines()
    trade = lines[0].split(",").index("TradeID")
    assert [line.split(",")[trade] for line in lines[1:]] == ["1", "      9", "      9",
                                                              "     10"]

import copy

import pytest

import velmora.libs.thostmduserapi as md
import velmora.libs.thosttraderapi as td


def record_classes():
    return [getattr(td, n) for n in dir(td) if n.startswith("CThostFtdc") and n.endswith("Field")]


def fields(cls):
    return [n for n in dir(cls) if n[:1].isupper()]


SAMPLE = {str: "ab", int: 7, float: 2.5}


@pytest.mark.parametrize("cls", record_classes(), ids=lambda c: c.__name__)
def test_every_field_round_trips(cls):
    r = cls()
    for name in fields(cls):
        value = getattr(r, name)
        if isinstance(value, str):
            try:
                setattr(r, name, "ab")
                expected = "ab"
            except ValueError:  # a one-character code
                setattr(r, name, "1")
                expected = "1"
        else:
            expected = SAMPLE[type(value)]
            setattr(r, name, expected)
        assert getattr(r, name) == expected, name


def test_a_copy_is_a_record_of_its_own():
    r = td.CThostFtdcTradeField(TradeID="1", Volume=2)
    for c in (copy.copy(r), copy.deepcopy(r)):
        c.Volume = 5
        assert (r.Volume, c.TradeID) == (2, "1")


def test_records_start_empty():
    r = td.CThostFtdcOrderField()
    assert (r.InstrumentID, r.OrderStatus, r.VolumeTraded, r.LimitPrice) == ("", "", 0, 0.0)


def test_keyword_construction_and_errors():
    r = td.CThostFtdcInputOrderField(InstrumentID="rb2601", Direction="1", VolumeTotalOriginal=2,
                                     LimitPrice=3500)
    assert (r.InstrumentID, r.Direction, r.VolumeTotalOriginal, r.LimitPrice) == (
        "rb2601", "1", 2, 3500.0)
    with pytest.raises(TypeError):
        td.CThostFtdcInputOrderField(NoSuchField=1)
    with pytest.raises(TypeError):
        r.VolumeTotalOriginal = "2"
    with pytest.raises(TypeError):
        r.InstrumentID = 5
    with pytest.raises(ValueError):
        r.Direction = "01"


@pytest.mark.parametrize("given, stored", [("0", "0"), (1, "1"), ("", "")])
def test_code_fields_take_text_or_digit(given, stored):
    r = td.CThostFtdcTradeField()
    r.OffsetFlag = given
    assert r.OffsetFlag == stored


def test_position_detail_and_combination_detail_fields():
    assert fields(td.CThostFtdcInvestorPositionDetailField) == sorted([
        "InstrumentID", "BrokerID", "InvestorID", "HedgeFlag", "Direction", "OpenDate", "TradeID",
        "Volume", "OpenPrice", "TradingDay", "SettlementID", "TradeType", "ExchangeID",
        "CloseProfitByDate", "CloseProfitByTrade", "PositionProfitByDate", "PositionProfitByTrade",
        "Margin", "ExchMargin", "MarginRateByMoney", "MarginRateByVolume", "LastSettlementPrice",
        "SettlementPrice", "CloseVolume", "CloseAmount", "TimeFirstVolume", "InvestUnitID",
        "SpecPosiType", "CombInstrumentID"])
    assert len(fields(td.CThostFtdcInvestorPositionCombineDetailField)) == 21


def test_market_data_module_shares_the_record_classes():
    assert md.CThostFtdcDepthMarketDataField is td.CThostFtdcDepthMarketDataField
    assert md.CThostFtdcRspInfoField is td.CThostFtdcRspInfoField


def test_constants():
    assert (td.THOST_TERT_RESTART, td.THOST_TERT_RESUME, td.THOST_TERT_QUICK,
            td.THOST_TERT_NONE) == (0, 1, 2, 3)
    assert md.THOST_TERT_QUICK == 2
    assert (td.THOST_FTDC_OPT_AnyPrice, td.THOST_FTDC_OPT_LimitPrice, td.THOST_FTDC_TC_IOC,
            td.THOST_FTDC_TC_GFD, td.THOST_FTDC_VC_AV, td.THOST_FTDC_VC_CV,
            td.THOST_FTDC_AF_Delete) == ("1", "2", "1", "3", "1", "3", "0")


def test_spi_defaults_accept_absent_records():
    spi = td.CThostFtdcTraderSpi()
    spi.OnRspQryInvestorPosition(None, None, 1, True)
    spi.OnRtnOrder(td.CThostFtdcOrderField())
    spi.OnErrRtnOrderInsert(None, td.CThostFtdcRspInfoField(ErrorID=1))
    md.CThostFtdcMdSpi().OnRspSubMarketData(None, None, 0, True)


def test_api_version_and_creation_forms():
    assert td.CThostFtdcTraderApi.GetApiVersion()
    assert md.CThostFtdcMdApi.GetApiVersion()
    for api in (td.CThostFtdcTraderApi.CreateFtdcTraderApi("flow/"),
                td.CThostFtdcTraderApi.CreateFtdcTraderApi("flow/", False),
                md.CThostFtdcMdApi.CreateFtdcMdApi("flow/", False, False),
                md.CThostFtdcMdApi.CreateFtdcMdApi("flow/", False, False, True)):
        api.Release()
        assert api.Join() == 0  # safe after Release

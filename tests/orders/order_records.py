"""Records for the pre-trade checks, with only the keys the checks read."""

NAN = float("nan")


def instrument(ExchangeID="DCE", PriceTick=1.0, ProductClass="1", VolumeMultiple=10,
               OptionsType="", MinLimit=1, MaxLimit=500, MinMarket=1, MaxMarket=100):
    return dict(ExchangeID=ExchangeID, PriceTick=PriceTick, ProductClass=ProductClass,
                VolumeMultiple=VolumeMultiple, OptionsType=OptionsType,
                MinLimitOrderVolume=MinLimit, MaxLimitOrderVolume=MaxLimit,
                MinMarketOrderVolume=MinMarket, MaxMarketOrderVolume=MaxMarket)


def quote(upper=3800.0, lower=3200.0, bid=3499.0, ask=3500.0, band_upper=0.0, band_lower=0.0,
          last=3500.0, pre_settle=3490.0, InstrumentID="m2601"):
    return dict(InstrumentID=InstrumentID, UpperLimitPrice=upper, LowerLimitPrice=lower,
                BidPrice1=bid, AskPrice1=ask, BandingUpperPrice=band_upper,
                BandingLowerPrice=band_lower, LastPrice=last, PreSettlementPrice=pre_settle)


def request(Direction="Buy", Offset="Open", Volume=1, LimitPrice=3500.0, InstrumentID="m2601",
            ExchangeID="DCE"):
    return dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, Direction=Direction,
                Offset=Offset, Volume=Volume, LimitPrice=LimitPrice)

"""The roster of the four session classes of velmora.libs.korvane.

For every class: its operations in definition order, each with the text that
follows the qualified name in its signature line and its help text. The
documentation text of an operation is "<Class>.<name><params>", then, when the
help text is not empty, an empty line and the help text.

help None: the help text is not fixed yet; whoever builds the operation writes
it here. help "": the documentation text is the signature line alone.
"""

TRADER_DOC = (
    "\n"
    "    客户端与服务端连接断开后,交易接口会自动尝试重新连接。\n"
    "    如果重载的某个回调函数阻塞,则等于阻塞了API工作线程,API与交易系统的通讯会停止。\n"
    "    因此,在 CThostFtdcTraderSpi 派生类的回调函数中,通常应迅速返回,"
    "可以利用将数据放入缓冲区或通过Windows的消息机制来实现\n"
    "    业务数据在程序退出包括异常退出时保存JSON便于查看计算结果\n"
    "    "
)
MD_DOC = "CThostFtdcMdSpi提供了行情相关的回调接口,用户需要继承该类并重载这些接口,以获取响应数据"

TRADER_LIMITS = {"Session": 6, "ReqQry": 1, "OrderInsert": 6, "OrderAction": 6,
                 "order_exe": 10, "ex_order_exe": 10}
MD_LIMITS = {"Session": 6, "ReqQry": 1, "OrderInsert": 6, "OrderAction": 6}

TRADER_INIT_HELP = "\n".join([
    '交易前置地址的格式为:"tcp://host:port",如:"tcp://127.0.0.1:17001"',
    '"tcp"代表传输协议,host为服务器地址(IPv4地址或主机名),port为服务器交易端口号(1-65535)',
    'TraderApi只接受此格式:无"tcp://"、含空格或为其他协议(ssl://、tcp6://)的地址在构造时以'
    "ValueError拒绝",
    "公有流、私有流采用THOST_TERT_QUICK快速模式,断线重连后重新认证、登录,重新查询持仓等业务数据",
])

_TRADER_LIMITS_TEXT = ("{'Session': 6, 'ReqQry': 1, 'OrderInsert': 6, 'OrderAction': 6, "
                       "'order_exe': 10, 'ex_order_exe': 10}")
_MD_LIMITS_TEXT = "{'Session': 6, 'ReqQry': 1, 'OrderInsert': 6, 'OrderAction': 6}"

TRADER_INIT = (
    "(self, BrokerID, UserID, Password, AppID='', AuthCode='', TradeFrontAddr='', backtest=None, "
    "PrivateTopic=tdapi.THOST_TERT_QUICK, PublicTopic=tdapi.THOST_TERT_QUICK, "
    f"_FTDmaxsize={_TRADER_LIMITS_TEXT}, Reqqueue: linkwell.ThreadChan = None, "
    "Orderqueue: linkwell.ThreadChan = None, Notify={}, OnRspqueue: linkwell.ProcessChan = None, "
    "MarketDataqueue: List[linkwell.ThreadChan] = [], Msgqueue: linkwell.ProcessChan = None, "
    "Subscribequeue: linkwell.ThreadChan = None, quote_queue: linkwell.ThreadChan = None, "
    "VMexception_queue: linkwell.ProcessChan = None, s='', flowfile='', ProductionMode=True, "
    "**kwargs)")
TRADER_BACKTEST_INIT = (
    "(self, BrokerID, UserID, Password, backtest: BackTest, AppID='', AuthCode='', "
    "TradeFrontAddr='', PrivateTopic=tdapi.THOST_TERT_QUICK, PublicTopic=tdapi.THOST_TERT_QUICK, "
    f"_FTDmaxsize={_TRADER_LIMITS_TEXT}, Reqqueue: linkwell.ProcessChan = None, Notify={{}}, "
    "OnRspqueue: linkwell.ProcessChan = None, MarketDataqueue: List[linkwell.ThreadChan] = [], "
    "Msgqueue: linkwell.ProcessChan = None, Subscribequeue: linkwell.ThreadChan = None, "
    "quote_queue: linkwell.ThreadChan = None, VMexception_queue: linkwell.ProcessChan = None, "
    "s='', flowfile='', ProductionMode=True, **kwargs)")
MD_INIT = (
    "(self, BrokerID, UserID, Password, AppID='', AuthCode='', MdFrontAddr='', backtest=None, "
    "Subscribequeue: linkwell.ThreadChan = None, quote_queue: linkwell.ProcessChan = None, "
    "Notify={}, bIsUsingUdp=False, bIsMulticast=False, "
    f"_FTDmaxsize={_MD_LIMITS_TEXT}, s='', flowfile='', ProductionMode=True, **kwargs)")
# The backtest market-data object takes no further keywords.
MD_BACKTEST_INIT = (
    "(self, backtest: BackTest, Subscribequeue: linkwell.ThreadChan = None, "
    "quote_queue: linkwell.ProcessChan = None, Notify={}, bIsUsingUdp=False, bIsMulticast=False, "
    f"_FTDmaxsize={_MD_LIMITS_TEXT}, s='', flowfile='', ProductionMode=True)")


def _answer(binding, record, ctp_type, result=""):
    """A CTP answer callback: the record, then the answer tail."""
    return (f"(self, {record}: {binding}.{ctp_type}, pRspInfo: {binding}.CThostFtdcRspInfoField, "
            f"nRequestID: int, bIsLast: bool){result}")


def _error_return(record, ctp_type):
    return f"(self, {record}: tdapi.{ctp_type}, pRspInfo: tdapi.CThostFtdcRspInfoField)"


def _return(binding, record, ctp_type, result=""):
    return f"(self, {record}: {binding}.{ctp_type}){result}"


def _lines(*lines):
    return "\n".join(lines)


NONE = " -> None"
TO_DICT = "(self, rsp, prspinfo, nRequestID, bIsLast, reqfunc, kw={'reqfunc': ''})"
SENDREQ = "(self, reqfuncname, kw: dict = {})"
SELF = "(self)"
STR_LIST = "(self, InstrumentID: str = '') -> list"
STR_DICT = "(self, InstrumentID: str = '') -> dict"
RATE = "(self, InstrumentID: str = '', block: bool = True) -> dict"
FROZEN = "(self, InstrumentID: str = '', block=False) -> float"
TRADE_COMMISSION = "(self, InstrumentID: str = '', TradeID: str = '', block=False) -> float"
POSITION = "(self, InstrumentID: str, block: bool = True) -> dict"
SORT_BY_DATETIME = ("(self, df: polars.DataFrame, date_col: str = 'TradeDate', "
                    "time_col: str = 'TradeTime') -> polars.DataFrame")
SORT_BY_DATE = "(self, df: polars.DataFrame, date_col: str = 'ExpireDate') -> polars.DataFrame"
ALIGN_AND_VSTACK = "(self, df1: polars.DataFrame, df2: polars.DataFrame) -> polars.DataFrame"
OPTION_MAGIN = ("(self, InstrumentID, InputPrice, UnderlyingPrice=0, HedgeFlag='1', "
                "block: bool = True)")
OPTION_MARGINRATE = ("(self, InstrumentID: str, InputPrice, UnderlyingPrice=0, HedgeFlag='1', "
                     "block: bool = True) -> dict")
CALC_COMMISSION = "(self, trade_s_e, Direction, OffsetFlag, TradeID, VolumeMultiple, m)"
CALC_COMMISSION2 = "(self, trade_s_e, con_open_close, con_close, TradeID, VolumeMultiple, m)"
CALC_POSITIONDETAIL = ("(self, quote, VolumeMultiple, LastPrice, vol_gt0_expr, is_today_expr, "
                       "buy_long)")
FILTER = "(self, df: polars.DataFrame, col_name, value, operator='==')"
COMB_POSITION = "(self, InstrumentID: str, best_price=True, block: bool = True) -> dict"
GET_COMB_POSITION = "(self, CombInstrumentID: str, best_price=True, block: bool = True) -> dict"
GET_POSITION = "(self, InstrumentID: str = '', block: bool = True, _ctp=None) -> dict"
GET_ID_ORDER = "(self, InstrumentID: str, order_id: str, OrderMemo: str = '') -> Union[list, dict]"
GET_SYMBOL_OPTION = "(self, UnderlyingInstrID: str, OptionsType: str) -> List[polars.DataFrame]"
ORDER_ID_LIST = "(self, order_id: str) -> list"
ORDER_OF_TRADE = "(self, trade_id: str) -> dict"
FROZEN_POS = "(self, InstrumentID: str) -> dict"
REQBACK = "(self, data, rtn)"
ONE_REQUEST = "(self, i)"

TRADER_API = [
    ("__init__", TRADER_INIT, TRADER_INIT_HELP),
    ("_RegisterFront", SELF, _lines(
        "设置交易托管系统的网络通讯地址,也可以通过多次调用的方式注册不同的前置地址实现冗余。",
        "当交易系统断开连接时会自动从注册的地址池中择优选择一个建立连接。"
        "择优方式为以最先建立TCP连接的地址为连接地址。")),
    ("_RegisterSpi", SELF, "向 API 实例注册 SPI 实例"),
    ("_SubscribePrivateTopic", SELF, _lines(
        "订阅私有流,用于接收私有数据,如报单回报。默认模式是从上次断开连接处继续收取交易所发布数据(Resume 模式)",
        "开发者还可以指定全部重新获取(Restart),或从登陆后获取(Quick)",
        "tdapi.THOST_TERT_QUICK")),
    ("_SubscribePublicTopic", SELF, _lines(
        "订阅公有流,用于接收公有数据,如合约在场上的交易状态。默认模式是从上次断开连接处继续收取交易所发布数据(Resume 模式)",
        "开发者还可以指定全部重新获取(Restart),或从登陆后获取(Quick)。",
        "tdapi.THOST_TERT_QUICK")),
    ("_Init", SELF,
     "使客户端开始与交易托管系统建立连接,连接成功后可以进行登陆.非线程安全,多线程使用请加锁,确保连接成功再登录"),
    ("_Join", SELF, "客户端等待一个Api接口实例线程的结束"),
    ("_GetTradingDay", SELF, ""),
    ("_GetFrontInfo", SELF, ""),
    ("Release", SELF, ""),
    ("init_notify", SELF, None),
    ("exception_thread_td", SELF, ""),
    ("log_json", SELF, ""),
    ("_local_req", "(self, nRequestID, req='req')", None),
    ("sendreq", SENDREQ, None),
    ("_whilereq", SELF, None),
    ("_whilereq_order", SELF, None),
    ("_checkrsp", SELF, None),
    ("_checkOnRtnOrder", SELF, None),
    ("_checkOnRtnTrade", SELF, None),
    ("_save_data", SELF, "保存线程:收到\"trade\"时重写成交、持仓明细和组合持仓明细文件,收到\"order\"时重写委托"
                         "文件,收到\"exception\"时结束"),
    ("to_dict", TO_DICT, "成交、委托单回报nRequestID和bIsLast是None"),
    ("sort_by_datetime", SORT_BY_DATETIME, "按日期列和时间列合成的时间升序排列表格,返回列与原表格相同的新表格"),
    ("sort_by_date", SORT_BY_DATE, "按日期列升序排列表格并将该列转为日期;表格无行或含空日期时原样返回"),
    ("align_and_vstack", ALIGN_AND_VSTACK, None),
    ("OnFrontConnected", SELF + NONE, None),
    ("OnFrontDisconnected", "(self, nReason: int)", None),
    ("OnHeartBeatWarning", "(self, nTimeLapse: int)", "心跳超时警告。当长时间未收到报文时,该方法被调用"),
    ("OnRspAuthenticate",
     _answer("tdapi", "pRspAuthenticateField", "CThostFtdcRspAuthenticateField", NONE),
     "服务端返回的身份认证的响应"),
    ("OnRspUserLogin", _answer("tdapi", "pRspUserLogin", "CThostFtdcRspUserLoginField", NONE),
     _lines("登录请求响应",
            "参数 pRspUserLogin 中包含了服务器端返回的一些基础数据,如 SessionID, FrontID,"
            "MaxOrderRef 以及各交易所服务器上的时间")),
    ("OnRspQrySettlementInfo",
     _answer("tdapi", "pSettlementInfo", "CThostFtdcSettlementInfoField", NONE),
     "请求查询结算单的响应"),
    ("OnRspSettlementInfoConfirm",
     _answer("tdapi", "pSettlementInfoConfirm", "CThostFtdcSettlementInfoConfirmField", NONE),
     _lines("请求确认结算单的响应", "所有的工作在结算单确认后开始", "查询账户、持仓、当日委托单、成交单并合并到本地",
            "创建监控订阅、查询、下单等请求的线程")),
    ("OnRspQryInvestorPosition",
     _answer("tdapi", "pInvestorPosition", "CThostFtdcInvestorPositionField"),
     _lines("投资者持仓查询响应,一个合约多空持仓各返回一次",
            "如果相应键值上当天开仓并全部平仓,或者仅是报单未成交.依然可以查到相应的持仓数据,"
            "其中position字段为0,其他字段有相应的值",
            "如果查询时客户没有任何持仓记录,API也会回调该函数.只是pInvestorPosition指针为空,bIsLast字段为true",
            "上期所/能源中心可能再分出昨今两条记录", "可能多出组合持仓")),
    ("OnRspQryInvestorPositionDetail",
     _answer("tdapi", "pInvestorPositionDetail", "CThostFtdcInvestorPositionDetailField"),
     "查询投资者持仓明细,一笔成交记录对应一条持仓明细记录,根据报单明细是可以分仓管理的(session不同)"),
    ("OnRspQryInvestorPositionCombineDetail",
     _answer("tdapi", "pInvestorPositionCombineDetail",
             "CThostFtdcInvestorPositionCombineDetailField"),
     "查询投资者组合合约持仓明细"),
    ("OnRspQryInstrument", _answer("tdapi", "pInstrument", "CThostFtdcInstrumentField"),
     "请求查询合约响应,当执行ReqQryInstrument后,该方法被调用"),
    ("OnRspQryTradingAccount",
     _answer("tdapi", "pTradingAccount", "CThostFtdcTradingAccountField"), "查询资金账户"),
    ("OnRspQryOrder", _answer("tdapi", "pOrder", "CThostFtdcOrderField"),
     _lines("报单查询响应", "未进入撮合排队OrderSysID为空",
            "orderid = pOrder.FrontID + pOrder.SessionID + pOrder.OrderRef")),
    ("OnRspQryTrade", _answer("tdapi", "pTrade", "CThostFtdcTradeField"), "成交查询响应"),
    ("OnErrRtnOrderInsert", _error_return("pInputOrder", "CThostFtdcInputOrderField"),
     _lines("报单录入错误回报 此接口仅在报单被 CTP 端拒绝时被调用用来进行报错 ",
            "同一个账户的所有CTP的会话,都会收到OnErrRtnOrderInsert报单录入错误回报,核验UserID字段 资金账号AccountID",
            "其他单不一定是ctp系统报,也可能是其他柜台系统,外部未报进交易所的单子也无检测必要,所以此函数无实用效果")),
    ("OnRspOrderInsert", _answer("tdapi", "pInputOrder", "CThostFtdcInputOrderField", NONE),
     _lines("指报单被CTP拒绝后返回的响应通知,ctp交易核心返回的包含错误信息的报单响应,被ctp拒绝的报单尚未进入交易所",
            "用户报单录入ReqOrderInsert,马上会收到报单响应OnRspOrderInsert,说明交易系统已经收到报单")),
    ("OnRspCombActionInsert",
     _answer("tdapi", "pInputCombAction", "CThostFtdcInputCombActionField", NONE), ""),
    ("OnRtnCombAction", _return("tdapi", "pCombAction", "CThostFtdcCombActionField", NONE), ""),
    ("OnRspQryCombLeg", _answer("tdapi", "pCombLeg", "CThostFtdcCombLegField", NONE), ""),
    ("OnErrRtnCombActionInsert",
     _error_return("pInputCombAction", "CThostFtdcInputCombActionField"), ""),
    ("OnErrRtnOrderAction", _error_return("pOrderAction", "CThostFtdcOrderActionField"),
     _lines("报单操作错误回报,当执行ReqOrderAction后有字段填写不对之类的CTP报错则通过此接口返回",
            "交易所会再次验证撤单指令的合法性,如果交易所认为该指令不合法,交易核心通过此函数转发交易所给出的错误。",
            "如果交易所认为该指令合法,同样会返回对应报单的新状态(OnRtnOrder)。")),
    ("OnRspOrderAction",
     _answer("tdapi", "pInputOrderAction", "CThostFtdcInputOrderActionField"),
     _lines("报单操作(撤单)响应。交易核心返回的含有错误信息的报单操作(撤单)响应",
            "撤单错误响应: OnRspOrderAction,撤单响应。交易核心返回的含有错误信息的撤单响应",
            "        OnErrRtnOrderAction,交易所会再次验证撤单指令的合法性,如果交易所认为该指令不合法,交易核心通过",
            "        此函数转发交易所给出的错误。如果交易所认为该指令合法,同样会返回对应报单的新状态(OnRtnOrder)。",
            "撤单正确响应:OnRtnOrder,交易核心确认了撤单指令的合法性后,将该撤单指令提交给交易所,同时返回对应报单的新状态",
            "目前665版本以上柜台不允许撤郑商所的未知单,其他交易所都是可以撤未知单的")),
    ("OnRtnOrder", _return("tdapi", "pOrder", "CThostFtdcOrderField", NONE), ""),
    ("OnRtnTrade", _return("tdapi", "pTrade", "CThostFtdcTradeField"), ""),
    ("OnRspQryInstrumentMarginRate",
     _answer("tdapi", "pInstrumentMarginRate", "CThostFtdcInstrumentMarginRateField"),
     "查询合约保证金率"),
    ("OnRspQryInstrumentCommissionRate",
     _answer("tdapi", "pInstrumentCommissionRate", "CThostFtdcInstrumentCommissionRateField"),
     "查询合约手续费"),
    ("OnRspQryDepthMarketData",
     _answer("tdapi", "pDepthMarketData", "CThostFtdcDepthMarketDataField"),
     "行情快照 深度行情 高开低收 涨跌停"),
    ("OnRspQryBrokerTradingParams",
     _answer("tdapi", "pBrokerTradingParams", "CThostFtdcBrokerTradingParamsField"),
     "查询经纪公司交易参数"),
    ("OnRspQryOptionInstrTradeCost",
     _answer("tdapi", "pOptionInstrTradeCost", "CThostFtdcOptionInstrTradeCostField"),
     "查询期权保证金"),
    ("OnRspQryOptionInstrCommRate",
     _answer("tdapi", "pOptionInstrCommRate", "CThostFtdcOptionInstrCommRateField"),
     "查询期权手续费"),
    ("get_option_royalty", "(self, InstrumentID, InputPrice)", None),
    ("get_option_magin", OPTION_MAGIN, None),
    ("get_option_marginrate", OPTION_MARGINRATE, None),
    ("get_option_commission", RATE, None),
    ("get_symbol_marginrate", RATE, None),
    ("get_symbol_commission", RATE, None),
    ("get_quote", ONE_REQUEST, None),
    ("get_market_data", ONE_REQUEST, None),
    ("get_account_ctp", ONE_REQUEST, None),
    ("insert_order", ONE_REQUEST, None),
    ("cancel_order", ONE_REQUEST, None),
    ("check_price", "(self, quote: dict, price: Union[float, None] = None) -> bool", None),
    ("get_symbol_trade2", STR_LIST, None),
    ("get_symbol_trade", STR_LIST, "合约的成交单副本列表,InstrumentID为空时返回全部成交"),
    ("get_symbol_order",
     "(self, InstrumentID: str = '', OrderStatus: str = '', CombOffsetFlag: str = '', "
     "Direction: str = '', OrderMemo: str = '') -> list",
     "按合约、状态(Alive/Finished)、开平(Open/Close)、方向(Buy/Sell)和委托备注筛选委托单,"
     "返回副本列表;参数为空时不筛选"),
    ("get_symbol_order2",
     "(self, InstrumentID: str = '', OrderStatus: str = '', CombOffsetFlag: str = '') -> list",
     None),
    ("get_id_order", GET_ID_ORDER,
     "order_id在委托簿中时返回该委托单;否则order_id为空时按合约和委托备注筛选,返回副本列表"),
    ("get_trade_of_order2", ORDER_ID_LIST, None),
    ("get_trade_of_order", ORDER_ID_LIST, "委托单的全部成交单副本;成交尚未全部到达时返回空列表"),
    ("get_order_of_trade", ORDER_OF_TRADE, "成交单所属的委托单副本;尚未找到时返回空字典"),
    ("get_order_risk2", STR_DICT, None),
    ("get_order_risk", STR_DICT, None),
    ("get_frozen_pos2", FROZEN_POS, None),
    ("get_frozen_pos", FROZEN_POS, None),
    ("get_frozen_margin2", FROZEN, None),
    ("get_frozen_margin", FROZEN, None),
    ("get_frozen_commission2", FROZEN, None),
    ("get_frozen_commission", FROZEN, None),
    ("get_pos_margin", "(self) -> float", None),
    ("get_trade_commission2", TRADE_COMMISSION, None),
    ("_calculate_trade_commission2", CALC_COMMISSION2, None),
    ("sort_by_datetime_and_tradeid", "(self, data_list, trade_or_pos)",
     "按平仓匹配顺序排列记录:trade按成交日期时间和成交编号,pos按开仓日期和成交编号,其他按组合"
     "策略优先级、开仓日期、成交编号和组合成交编号;返回新列表,记录本身不变"),
    ("_calculate_trade_commission", CALC_COMMISSION, None),
    ("get_trade_commission", TRADE_COMMISSION, None),
    ("_get_position2", POSITION, None),
    ("_get_position3", POSITION, None),
    ("_get_position", POSITION, None),
    ("get_position", GET_POSITION, None),
    ("get_position_ctp", STR_DICT, None),
    ("_get__comb_position", COMB_POSITION, None),
    ("get_comb_position", GET_COMB_POSITION, None),
    ("get_account", "(self) -> dict", None),
    ("get_symbols_info",
     "(self, ProductID: Union[str, List[str]] = '', ExchangeID: str = '', ProductClass: str = '', "
     "OptionsType: str = '', min_expire_rest_days: int = 0, max_expire_rest_days: int = 0) "
     "-> polars.DataFrame", None),
    ("get_symbol_info", "(self, InstrumentID: Union[str, List[str]], to_dicts=True) -> dict", None),
    ("get_symbol_option", GET_SYMBOL_OPTION, None),
    ("get_option",
     "(self, underlying_price, price_level, group_option: polars.DataFrame) "
     "-> Dict[str, Union[str, float, int, None]]", None),
    ("insert_comb_action", ONE_REQUEST, None),
    ("qry_symbol_comb_uncomb", "(self, ExchangeID: Union[str, List[str]] = 'DCE')", None),
    ("qry_comb_leg", "(self, i) -> Union[None, set]", None),
    ("get_comb_action_pos", SELF, None),
    ("ReqBack", REQBACK, None),
    ("_ReqOperation", SELF, None),
    ("_OrderOperation", SELF, None),
    ("_volume_zero", "(self, quote)", None),
    ("_NewQuote", SELF, None),
    ("spread_price", "(self, quote_leg1, quote_leg2) -> dict", None),
    ("is_multiple_of_decimal", "(self, dividend, divisor)", None),
    ("_calculate_positiondetail", CALC_POSITIONDETAIL, None),
    ("filter_with_auto_cast", FILTER, None),
    ("OnRtnTradingNotice",
     _return("tdapi", "pTradingNoticeInfo", "CThostFtdcTradingNoticeInfoField"),
     "交易通知,无Req属于私有流回报"),
    ("OnRspError",
     "(self, pRspInfo: tdapi.CThostFtdcRspInfoField, nRequestID: int, bIsLast: bool)",
     _lines("针对用户错误请求的通知。一些特殊的报错会通过该接口返回,例如错将行情端口当成交易端口,则会报无此功能,",
            "或者为没有权限的投资者报单会报无此权限,等等。",
            "如果超过交易前置配置的查询流控,则会触发OnRspError,并提示：“CTP：查询未就绪,请稍后重试”")),
    ("OnErrRtnQuoteAction", _error_return("pQuoteAction", "CThostFtdcQuoteActionField"),
     "报价操作错误回报, 当执行ReqQuoteAction后有字段填写不对之类的CTP报错则通过此接口返回"),
    ("OnRspQryInvestorProductGroupMargin",
     _answer("tdapi", "pInvestorProductGroupMargin", "CThostFtdcInvestorProductGroupMarginField"),
     ""),
    ("OnRspQryExchangeMarginRate",
     _answer("tdapi", "pExchangeMarginRate", "CThostFtdcExchangeMarginRateField"), ""),
    ("OnRtnExecOrder", "(self, pExecOrder)", _lines(
        "行权指令合法,函数 OnRtnExecOrder 会被调用。",
        "如果收到返回信息“未执行”,则说明该行权指令已经被交易所接收。由于交易所都是在盘后结算时进行行权配对,",
        "所以盘中行权返回“未执行”的信息")),
    ("OnRtnBulletin", _return("tdapi", "pBulletin", "CThostFtdcBulletinField"),
     "交易所公告通知,无需请求,属于公有流回报"),
    ("OnRtnInstrumentStatus",
     _return("tdapi", "pInstrumentStatus", "CThostFtdcInstrumentStatusField"),
     "合约交易状态通知,主动推送。公有流回报"),
    ("OnRspQryMaxOrderVolume",
     _answer("tdapi", "pQryMaxOrderVolume", "CThostFtdcQryMaxOrderVolumeField"),
     _lines("查询最大报单数量响应,当执行ReqQryMaxOrderVolume后,该方法被调用。",
            "MaxVolume:取值结果为,min(可开/可平,限价单最大下单量)；可开根据昨结算价计算得出")),
    ("OnRspQryClassifiedInstrument", _answer("tdapi", "pInstrument", "CThostFtdcInstrumentField"),
     "请求查询分类合约响应,当执行ReqQryClassifiedInstrument后,该方法被调用"),
    ("ReqExecOrderInsert", SELF, None),
]

MD_API = [
    ("__init__", MD_INIT, None),
    ("_RegisterFront", SELF, None),
    ("_RegisterSpi", SELF, None),
    ("_Init", SELF, None),
    ("_Join", SELF, None),
    ("Release", SELF, None),
    ("init_notify", SELF, None),
    ("exception_thread_md", SELF, None),
    ("log_json", SELF, None),
    ("OnFrontConnected", SELF, None),
    ("OnFrontDisconnected", "(self, nReason)", None),
    ("OnRspUserLogin", _answer("mdapi", "pRspUserLogin", "CThostFtdcRspUserLoginField", NONE),
     None),
    ("_volume_zero", "(self, quote)", None),
    ("OnRtnDepthMarketData",
     _return("mdapi", "pDepthMarketData", "CThostFtdcDepthMarketDataField", NONE), None),
    ("OnRspSubMarketData",
     _answer("mdapi", "pSpecificInstrument", "CThostFtdcSpecificInstrumentField", NONE), None),
    ("SubscribeMarketData", "(self, InstrumentIDList)", None),
    ("OnRspUnSubMarketData",
     _answer("mdapi", "pSpecificInstrument", "CThostFtdcSpecificInstrumentField"), None),
    ("UnSubscribeMarketData", "(self, InstrumentIDList)", None),
    ("_SubscribeMarketData", SELF, None),
    ("ReqBack", REQBACK, None),
    ("OnRspError",
     "(self, pRspInfo: mdapi.CThostFtdcRspInfoField, nRequestID: int, bIsLast: bool)", None),
    ("sendreq", SENDREQ, None),
    ("_whilereq", SELF, None),
    ("_checkrsp", SELF, None),
    ("to_dict", TO_DICT, None),
]

# The backtest's operations share TraderApi's parameters, defaults and declared
# types, except for these; each is the backtest's own copy, with help texts of
# its own.
_TRADER_BACKTEST_OWN = {
    "__init__": (TRADER_BACKTEST_INIT, TRADER_INIT_HELP),
    "get_symbol_order": ("(self, InstrumentID: str = '', OrderStatus: str = '', "
                         "CombOffsetFlag: str = '', OrderMemo: str = '') -> list", None),
    "get_symbols_info": ("(self, ProductID: str = '', ExchangeID: str = '', "
                         "ProductClass: str = '', OptionsType: str = '') -> polars.DataFrame",
                         None),
    "get_symbol_info": ("(self, InstrumentID: str) -> dict", None),
    "get_option": ("(self, underlying_price, price_level, group_option: polars.DataFrame) -> dict",
                   None),
    "backtest_quote": (SELF, None),
}
_TRADER_PARAMS = {name: params for name, params, _help in TRADER_API}
TRADER_BACKTEST_API = [
    (name, *_TRADER_BACKTEST_OWN.get(name, (_TRADER_PARAMS.get(name), None)))
    for name in [
        "__init__", "_Join", "sendreq", "_whilereq", "_checkrsp", "_checkOnRtnOrder",
        "_checkOnRtnTrade", "_save_data", "to_dict", "sort_by_datetime", "sort_by_date",
        "align_and_vstack", "get_option_royalty", "get_option_magin", "get_option_marginrate",
        "get_option_commission", "get_symbol_marginrate", "get_symbol_commission", "get_quote",
        "insert_order", "get_symbol_trade", "get_symbol_order", "get_id_order",
        "get_trade_of_order", "get_order_of_trade", "get_order_risk", "get_frozen_pos",
        "get_frozen_margin", "get_frozen_commission", "get_pos_margin",
        "sort_by_datetime_and_tradeid", "_calculate_trade_commission", "get_trade_commission",
        "_get_position", "get_position", "get_position_ctp", "_get__comb_position",
        "get_comb_position", "get_account", "get_symbols_info", "get_symbol_info",
        "get_symbol_option", "get_option", "ReqBack", "_ReqOperation", "_NewQuote",
        "backtest_quote", "spread_price", "_calculate_positiondetail", "filter_with_auto_cast",
    ]
]

MD_BACKTEST_API = [
    ("__init__", MD_BACKTEST_INIT, None),
    ("_Join", SELF, None),
    ("ReqBack", REQBACK, None),
]

# class name -> (CTP binding attribute, base class name, class documentation, operations)
ROSTER = {
    "TraderApi": ("tdapi", "CThostFtdcTraderSpi", TRADER_DOC, TRADER_API),
    "MdApi": ("mdapi", "CThostFtdcMdSpi", MD_DOC, MD_API),
    "TraderBackTestApi": ("tdapi", "CThostFtdcTraderSpi", TRADER_DOC, TRADER_BACKTEST_API),
    "MdBackTestApi": ("mdapi", "CThostFtdcMdSpi", MD_DOC, MD_BACKTEST_API),
}


def signature_line(cls, name):
    """The first line of the documentation text of cls.name."""
    for op, params, _help in ROSTER[cls][3]:
        if op == name:
            return f"{cls}.{name}{params}"
    raise KeyError(f"{cls}.{name} is not on the roster")

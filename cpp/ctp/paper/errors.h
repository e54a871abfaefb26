// The paper exchange's error answers.
#pragma once

#include <string>

#include "ctp/records/session.h"

namespace velmora::ctp::paper {

// Builds the status record that goes with an exchange answer: rsp_info pairs a numeric id with its
// text, and the named helpers fix both, so a condition reads the same wherever it is reported.
// ErrorID 0 stands for success and the other helpers carry non-zero ids.
inline CThostFtdcRspInfoField rsp_info(int id, std::string msg) {
  CThostFtdcRspInfoField r;
  r.ErrorID = id;
  r.ErrorMsg = std::move(msg);
  return r;
}

inline CThostFtdcRspInfoField ok() { return rsp_info(0, "CTP:正确"); }
inline CThostFtdcRspInfoField err_bad_login() { return rsp_info(3, "CTP:不合法的登录"); }
inline CThostFtdcRspInfoField err_not_logged_in() { return rsp_info(6, "CTP:还没有登录"); }
inline CThostFtdcRspInfoField err_bad_field() { return rsp_info(15, "CTP:报单字段有误"); }
inline CThostFtdcRspInfoField err_no_instrument() { return rsp_info(16, "CTP:找不到合约"); }
inline CThostFtdcRspInfoField err_duplicate_order() { return rsp_info(22, "CTP:报单重复"); }
// For a cancel that matches no order; an order that was found but has already traded in full or
// been cancelled gets err_order_finished instead.
inline CThostFtdcRspInfoField err_order_not_found() {
  return rsp_info(25, "CTP:撤单找不到相应报单");
}
inline CThostFtdcRspInfoField err_order_finished() {
  return rsp_info(26, "CTP:报单已全成交或已撤销,不能再撤");
}
inline CThostFtdcRspInfoField err_close_too_much() { return rsp_info(30, "CTP:平仓量超过持仓量"); }
inline CThostFtdcRspInfoField err_no_funds() { return rsp_info(31, "CTP:资金不足"); }
inline CThostFtdcRspInfoField err_not_authenticated() {
  return rsp_info(63, "CTP:客户端认证失败");
}
inline CThostFtdcRspInfoField err_not_simulated() {
  return rsp_info(9999, "paper exchange: exchange combination requests are not simulated");
}

}  // namespace velmora::ctp::paper

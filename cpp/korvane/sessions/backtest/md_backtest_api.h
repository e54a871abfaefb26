// The market-data object of a backtest: it connects to nothing, starts no thread and answers
// ready at once. The recorded quotes reach the strategy through the backtest's trading session;
// this object keeps the live client's channels and folders so that code written for the live
// client runs unchanged, and only its ReqBack ever writes to the user's channels.
#pragma once

#include <string>

#include "core/export.h"
#include "ctp/md_spi.h"
#include "korvane/kernel/channels.h"
#include "korvane/kernel/delivery.h"
#include "korvane/kernel/live_sessions.h"
#include "linkwell/py_ref.h"

namespace velmora::korvane::backtest {

struct MdBackTestArgs {
  linkwell::PyRef quote_dfs;  // the engine's, kept and never read
  linkwell::PyRef Subscribequeue, quote_queue, Notify, FTDmaxsize, ProductionMode;
  std::string s, flowfile;
};

class VELMORA_API MdBackTestApi : public ctp::CThostFtdcMdSpi, public kernel::LiveSession {
 public:
  // Makes the folders; raises what making a folder raises. GIL held.
  explicit MdBackTestApi(MdBackTestArgs&& args);
  ~MdBackTestApi();
  // The ready answer, True on "ans_queue": the construction's last step. GIL held.
  void ready();
  MdBackTestApi(const MdBackTestApi&) = delete;
  MdBackTestApi& operator=(const MdBackTestApi&) = delete;

  // It runs no thread; at the interpreter's exit it lets go of the caller's channels while they
  // can still be released, as the other sessions do: an object kept until then would otherwise
  // keep them past the interpreter's end.
  bool close_for_exit() override { return true; }
  void let_go() override;

  // The credentials are empty: a backtest logs in nowhere.
  std::string BrokerID, UserID;
  std::string s_, flowfile, logfile, flowTrader;
  linkwell::PyRef quote_dfs, Subscribequeue, quote_queue, Notify, FTDmaxsize, ProductionMode;
  kernel::Delivery delivery;
  kernel::ChanPtr TimeFrequency, RoadOne, sendReqQryqueue, sendOnRspqueue, exception_queue;
};

}  // namespace velmora::korvane::backtest

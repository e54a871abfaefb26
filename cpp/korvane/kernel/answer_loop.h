// The query-answer consumer of a trading session: it takes the answers the router posts on the
// session's answer channel, in arrival order, until the stop item "exception": logs refused and
// empty answers, hands the rest to their handlers (rules/answers) over the session's ledger, and
// tells whoever has the request on the road of each of them (answer_note.h). What it needs of its
// session is the host below; the live trader and the backtest each give one.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/export.h"
#include "core/named_values.h"
#include "korvane/rules/answers/outbox.h"
#include "korvane/rules/ledger/ledger.h"
#include "linkwell/thread_chan.h"

namespace velmora::korvane::kernel {

// Where a class's consumer differs from the live one's.
struct AnswerRules {
  // The failure line names whether the answer was the last of its request.
  bool failure_shows_last = true;
  // A record that is not its answer's last, with the next record of the same answer already
  // come, gets no notice of its own (the next one tells the sender as much).
  bool coalesce_notes = true;
  // A combination request's reply without an error is no verdict (the exchange's combination
  // return answers the request): its notice never counts as the last.
  bool comb_reply_not_last = true;
};

class AnswerHost {
 public:
  virtual ~AnswerHost() = default;

  virtual AnswerRules rules() { return {}; }

  virtual trader::ledger::Ledger& books() = 0;
  // The channel the router posts the answers on, and the one the notes go on.
  virtual linkwell::ThreadChan& answers() = 0;
  virtual linkwell::ThreadChan& road() = 0;
  // The session's log folder, where the book files are written.
  virtual std::string logfile() = 0;
  // The request dict of n while n is the request on the road, for the log lines of its answers;
  // none otherwise.
  virtual std::optional<core::NamedValues> request_on_road(std::optional<int> n) = 0;
  // What the handlers of an answer of request n hand to the session.
  virtual std::unique_ptr<trader::answers::Outbox> outbox(std::optional<int> n) = 0;
  // A refused authentication or login: the session ends, and the process with exit code 1.
  virtual void refused_login() = 0;
};

// The consumer's loop; returns on the stop item. An item that is no routed callback, or an answer
// whose handling fails, is logged and passed over.
VELMORA_API void consume_answers(AnswerHost& host);

}  // namespace velmora::korvane::kernel

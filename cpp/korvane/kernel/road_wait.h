// The wait of a request's sender for the request's answers: it takes the notes of the session's
// road channel (answer_note.h) until its own request's last answer, each note within the answer
// time-out, passing over the notes of other requests. What it needs of its session is the holder
// below; the live trader's query sender and the backtest's give one.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/export.h"
#include "korvane/kernel/answer_note.h"
#include "linkwell/thread_chan.h"

namespace velmora::korvane::kernel {

class RoadHolder {
 public:
  virtual ~RoadHolder() = default;
  virtual linkwell::ThreadChan& road() = 0;
  // True once the session sends nothing more: no answer will come, and the wait ends at once.
  virtual bool released() = 0;
  virtual void log(const std::string& text, bool print) = 0;
  // A refused authentication or login: the session ends, and the process with exit code 1. False
  // when the refusal ends nothing (that of a connection lost since it was sent): the request
  // counts as answered with its error.
  virtual bool refused_login() = 0;
  // The start-up spinner: the login answered, and each note while logging in.
  virtual void progress_start() = 0;
  virtual void progress_step() = 0;
};

// The request on the road.
struct RoadRequest {
  int nRequestID = 0;
  std::string reqfuncname;
  std::string reqoper;  // its label in the log lines
  bool no_log = false;
  // The request dict as the log lines write it; made only for a line.
  std::function<std::string()> text;
  // A bare "Disconnected" does not end the wait at once: one more note is taken, within
  // disconnect_retake_wait, in its place (the backtest's order requests).
  bool retake_after_disconnect = false;
  // Each note awaited this many seconds (none: settings().query_answer_timeout).
  std::optional<double> answer_within{};
};

enum class Waited {
  Answered,  // the last answer came; last_info is its response info
  TimedOut,  // no note in time: the answer may still come
  Failed,    // a disconnection, a note that is no note, the session released
  Ended,     // a refused authentication or login ended the session
};

VELMORA_API Waited wait_answers(RoadHolder& holder, const RoadRequest& req,
                                std::optional<RspInfo>& last_info);

// The line of a request whose answers did not all come (a Failed or TimedOut wait).
VELMORA_API std::string lost_answers_line(const RoadRequest& req);
// The line of a request whose answer did not come in time and may still come (a TimedOut wait):
// it says no more than that.
VELMORA_API std::string late_answer_line(const RoadRequest& req);

// True when the response info reports an error (a non-zero ErrorID).
inline bool is_error(const std::optional<RspInfo>& info) { return info && info->ErrorID != 0; }

}  // namespace velmora::korvane::kernel

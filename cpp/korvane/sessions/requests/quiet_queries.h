// The session's own quiet queries (no caller waits for them, no log lines) while they wait on the
// query queue, by what they ask. Every order status that ends an order's time in the exchange's
// book asks for funds and positions again: under the front's query limit such queries pile up
// ahead of the user's. One asked for again while an identical one still waits adds nothing: the
// one queued goes later and answers for both.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/export.h"

namespace velmora::korvane::trader::requests {

// A queued quiet query's place: while it is held, an identical query is not queued again. It
// ends when the sender, admitted by the front's query limit, sends the query (an identical one
// asked for after that may see a newer state) or when the queued item goes unsent.
class VELMORA_API QuietClaim {
 public:
  struct Queued {
    std::mutex m;
    std::set<std::string> asked;
  };
  QuietClaim(std::shared_ptr<Queued> queued, std::string asked)
      : queued_(std::move(queued)), asked_(std::move(asked)) {}
  ~QuietClaim() { end(); }
  QuietClaim(const QuietClaim&) = delete;
  QuietClaim& operator=(const QuietClaim&) = delete;

  // Lets the place go; once.
  void end();

 private:
  std::shared_ptr<Queued> queued_;
  std::string asked_;
  bool ended_ = false;
};

class VELMORA_API QuietQueries {
 public:
  // The place of a quiet query that asks `asked` (its name and parameters); none when an
  // identical one waits on the queue already.
  std::shared_ptr<QuietClaim> claim(std::string asked);

 private:
  std::shared_ptr<QuietClaim::Queued> queued_ = std::make_shared<QuietClaim::Queued>();
};

}  // namespace velmora::korvane::trader::requests

// PositionTest.json: the last positions and funds of a session that shut down.
// The file is kept across sessions: other members stay as they were. It is
// replaced whole (core/replace_file.h), so a failure leaves the previous
// document as it was.
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/json_doc.h"
#include "core/repr.h"
#include "core/replace_file.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace fs = std::filesystem;

namespace {

// A book as a JSON object: each entry's own JSON text, read back as a member.
template <class V>
core::JsonNode json_object(const ledger::OrderedMap<V>& book) {
  core::JsonNode node;
  node.kind = core::JsonNode::Kind::Object;
  for (const auto& [key, value] : book) node.set(key, core::parse_json(core::json_value(value)));
  return node;
}

}  // namespace

void TraderApi::log_json() {
  const std::string path = logfile + "/PositionTest.json";
  ledger::PositionBook position;
  ledger::AccountRecord account;
  ledger::OrderedMap<double> mid;
  {
    std::lock_guard lk(ledger.data_lock);
    position = ledger.Position;
    account = ledger.AccountDict;
    mid = ledger.MiDdict;
  }
  std::error_code ec;
  const bool exists = fs::exists(path, ec);
  if (exists && !fs::is_regular_file(path, ec))
    throw std::runtime_error(path + " is not a regular file");
  std::string old_text = "{}";
  if (exists) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    old_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  core::JsonNode doc;
  try {
    doc = core::parse_json(old_text);
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error(std::string("JSONDecodeError: ") + e.what());
  }
  if (!doc.is_object()) throw std::runtime_error(path + " does not hold a JSON object");
  doc.set("Position", json_object(position));
  doc.set("MiDdict", json_object(mid));
  doc.set("Account", core::parse_json(core::json_value(account)));
  const std::string text = core::dump_json(doc, 4);

  core::replace_file(path, text);
}

}  // namespace velmora::korvane::trader

// What the sessions take from the module foundation: the disconnect reasons,
// the front probe, the module's folder and making folders (the dated log is
// session_log.h).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::korvane::kernel {

// The table's text for a disconnect reason code, if it has one.
std::optional<std::string> disconnect_reason(int nReason);

// Reachable fronts with their connect time in ms, fastest first. Throws
// std::runtime_error when none answers.
std::vector<std::pair<std::string, double>> probe_fronts(const std::vector<std::string>& fronts);

// The folder that holds the module's own file (empty when unknown).
std::string module_folder();

// The root of a session's log and flow folders: flowfile when given, else the
// module's folder, else the working directory.
std::string root_folder(const std::string& flowfile);

// The broker's and the user's levels of a session's log or flow folder, "broker/user/", each left
// out when it has no name (a backtest's): the folder is the same, and its name shows no empty
// levels.
std::string account_levels(const std::string& broker, const std::string& user);

// Makes folder and its missing parents as os.makedirs does; throws
// foundation::FileError with the errno and the path of the step that failed.
void make_folder(const std::string& folder);

}  // namespace velmora::korvane::kernel

/*
 * Numbers thread names per prefix, from 1, under one process-wide lock, and labels the calling
 * thread.
 */
#include "linkwell/thread_name.h"

#include <pthread.h>

#include <map>
#include <mutex>

namespace velmora::linkwell {

std::string next_thread_name(std::string_view prefix) {
  static std::mutex m;
  static std::map<std::string, unsigned long, std::less<>> counts;
  std::lock_guard<std::mutex> lk(m);
  auto it = counts.find(prefix);
  if (it == counts.end()) it = counts.emplace(std::string(prefix), 0).first;
  return std::string(prefix) + "-" + std::to_string(++it->second);
}

void name_this_thread(const std::string& name) {
  // Linux rejects a name longer than 15 bytes outright, so without the cut none would be set.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace velmora::linkwell

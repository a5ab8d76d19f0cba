// karmu_replay's options and exit statuses, written once: the tool parses and prints its usage
// from here, and a test holds its manual page to these lists.
#pragma once

#include <span>
#include <string>

namespace replay_tool {

struct ReplayOption {
  const char* name;    // "--wav"
  int values;          // how many words follow it
  const char* value;   // their names in the usage ("FILE")
  bool repeats;        // may be given more than once
};

constexpr ReplayOption REPLAY_OPTIONS[] = {
    {"--data", 1, "DIR", false},
    {"--screenshot", 2, "SECONDS FILE", true},
    {"--wav", 1, "FILE", false},
    {"--statistics", 1, "FILE", false},
};

constexpr int STATUS_WRITE_FAILED = 1;  // an output could not be written
constexpr int STATUS_REFUSED = 2;       // a demo that cannot be played, or a bad option
constexpr int REPLAY_STATUSES[] = {0, STATUS_WRITE_FAILED, STATUS_REFUSED};

inline const ReplayOption* find_replay_option(const std::string& name) {
  for (const ReplayOption& o : REPLAY_OPTIONS) {
    if (name == o.name) return &o;
  }
  return nullptr;
}

// "usage: karmu_replay [--data DIR] [--screenshot SECONDS FILE]... [--wav FILE] [--statistics FILE] DEMO\n"
inline std::string replay_usage() {
  std::string usage = "usage: karmu_replay";
  for (const ReplayOption& o : REPLAY_OPTIONS) {
    usage += std::string(" [") + o.name + " " + o.value + "]" + (o.repeats ? "..." : "");
  }
  return usage + " DEMO\n";
}

}  // namespace replay_tool

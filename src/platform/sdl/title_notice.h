// The window's title: the one it keeps ("Karmu", or what F11's recording says), and a notice shown
// in its place for a few seconds (the volume, a screenshot saved).
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace pc {

class TitleNotice {
 public:
  using HostClock = std::chrono::steady_clock;
  static constexpr auto SHOWN = std::chrono::seconds(3);

  void set_lasting(const std::string& title) { lasting_ = title; }
  void show(const std::string& notice, HostClock::time_point now) {
    notice_ = notice;
    until_ = now + SHOWN;
  }
  // The title the window is to show now, when that is not the one it was last given.
  std::optional<std::string> changed(HostClock::time_point now) {
    if (!notice_.empty() && now >= until_) notice_.clear();
    const std::string& title = notice_.empty() ? lasting_ : notice_;
    if (title == given_) return std::nullopt;
    given_ = title;
    return title;
  }

 private:
  std::string lasting_ = "Karmu";
  std::string notice_;
  HostClock::time_point until_{};
  std::string given_ = "Karmu";  // the window's title when it opens
};

}  // namespace pc

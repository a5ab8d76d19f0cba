/*
 * Builds fixed file-name lists once, on first call, and hands them out by reference, while the
 * outcome text is made afresh from the global machine state on each call.
 */
#include "game/outcome.h"

#include "game/machine.h"

const std::vector<std::string>& game_picture_files() {
  static const std::vector<std::string> names = {"KARMU_A.PCX", "KARMU_B.PCX", "KARMU_C.PCX",
                                                 "KARMU_D.PCX", "KARMU_E.PCX", "KARMU_F.PCX"};
  return names;
}

const std::string& game_tune_file() {
  static const std::string name = "karmu.wav";
  return name;
}

const std::vector<std::string>& game_data_files() {
  static const std::vector<std::string> names = [] {
    // Works on a copy, so adding the tune leaves the picture list at its six names.
    std::vector<std::string> all = game_picture_files();
    all.push_back(game_tune_file());
    return all;
  }();
  return names;
}

const std::vector<std::string>& game_player_files() {
  static const std::vector<std::string> names = {"karmu.til"};
  return names;
}

// Call it after the run and before the next reset, which would give "reels 1 1 1" and zero
// counters.
std::vector<std::string> game_outcome() {
  const MachineState& s = machineState;
  auto n = [](int v) { return std::to_string(v); };
  return {
      "reels " + n(s.reelStops[0]) + " " + n(s.reelStops[1]) + " " + n(s.reelStops[2]),
      "counters " + n(s.credits) + " " + n(s.winnings) + " " + n(s.lastWin),
      "money " + n(s.moneyIn) + " " + n(s.moneyOut),
      "tray " + n(s.trayLevel) + " " + n(s.trayFilled),
      "speed-delay " + n(s.speedDelay),
      "intro-mode " + n(s.introMode),
  };
}

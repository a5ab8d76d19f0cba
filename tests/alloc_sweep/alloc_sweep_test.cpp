// The allocation-failure sweep: one short game from start-up with music to the report, played
// once to count its allocations, then once for every allocation with that one failing. Every run
// must end in one of the game's own reactions (out of memory at start-up, page C off, no music,
// a warning tone for a payout or page F without its screen buffer, or nothing to be seen at all)
// and never in a crash, a hang or a counter that disagrees with the money that went in and out.
//
// The sweep is played in parts, each a process of its own that CTest runs in parallel with the
// others (KARMU_SWEEP_PART of KARMU_SWEEP_PARTS: the allocations n with n mod parts = part). Each
// part writes what it saw to KARMU_SWEEP_TALLY/part_<part>.txt; the tally test adds them up and
// checks that every kind of reaction occurred. Without the variables one process plays it all.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/machine.h"
#include "game/main.h"
#include "game/sprites.h"
#include "platform/headless_host.h"
#include "support/game_controls.h"
#include "support/test_folder.h"
#include "support/test_pictures.h"

namespace {

using pc::Clocks;
using pc::clocks_from_ms;
using namespace gametest;

// What one run showed.
struct Outcome {
  int status = 0;
  std::string console;
  int win = 0;             // the spin's win, 0 when it lost
  bool collected = false;  // the payout's tray view was seen
  bool pageCShown = false;
  bool pageFShown = false;
  bool warningTone = false;  // 1000 Hz ended on a 5-tick mark
  int16_t credits = 0, winnings = 0, lastWin = 0;
  int32_t moneyIn = 0, moneyOut = 0;
  uint8_t pagesEnabled = 0, introMode = 0;
  uint32_t allocations = 0;
  size_t scriptLeft = 0;
  std::string statistics;
  int shownCounters[3] = {-2, -2, -2};  // what the three counters showed before quit
};

// The game: intro with music, a 5 mk coin, all five lines, a spin (a click after a win), a
// collect (a key once the coins are in), page C, page F, quit.
Outcome play(int64_t startTime, uint32_t failing) {
  // The test pictures are made once for all the games; each game starts without statistics.
  static const TestFolder folder;
  static const bool made = (testpic::write_test_files(folder.path()), true);
  (void)made;
  std::error_code ec;
  std::filesystem::remove(folder / "karmu.til", ec);
  std::filesystem::remove(folder / "karmu.tmp", ec);
  pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
  m.pc().files().set_working_folder(folder.path());
  m.pc().runtime().set_start_time(startTime);
  m.set_time_limit(static_cast<Clocks>(600) * pc::PIT_HZ);
  m.pc().heap().fail_allocation(failing);
  auto out = std::make_shared<Outcome>();

  // The colour flow of the intro polls the keyboard too: the first click waits for the game.
  m.then([](pc::HeadlessHost& hm) {
    pc::HeadlessHost* host = &hm;
    watch(
        hm, [host] { return host->pc().mouse().pointer_visible(); }, [](pc::HeadlessHost&) {}, [] { return false; });
  });
  m.then_click(COIN5.x, COIN5.y);
  for (int k = 0; k < 5; ++k) m.then_click(31 + 43 * k, 181);
  m.then([out](pc::HeadlessHost& hm) {
    press(hm, SPIN);
    watch(
        hm, [] { return machineState.winnings > 0 && any_line_bet(); },
        [out](pc::HeadlessHost& h) {
          out->win = machineState.lastWin;
          press(h, NOWHERE);
        },
        [] { return !any_line_bet(); });
  });
  m.then([out](pc::HeadlessHost& hm) {
    press(hm, COLLECT);
    // A payout holds its screen buffer from its first moment to its end; a collect that could
    // not get it has given its warning and is over after a second.
    const Clocks giveUpAt = hm.now() + clocks_from_ms(1000);
    pc::HeadlessHost* host = &hm;
    watch(
        hm, [] { return screenSave != nullptr && machineState.winnings == 0; },
        [out](pc::HeadlessHost& h) {
          out->collected = true;
          h.key_at(h.now() + clocks_from_ms(300), pc::SC_SPACE);
        },
        [giveUpAt, host] { return screenSave == nullptr && host->now() > giveUpAt; });
  });
  for (Point page : {PAGE_C, PAGE_F}) {
    m.then([out, page](pc::HeadlessHost& hm) {
      press(hm, page);
      const bool isC = page.x == PAGE_C.x;
      hm.at(hm.now() + clocks_from_ms(200), [out, isC](pc::HeadlessHost& h) {
        const std::vector<uint8_t> picture = testpic::picture_pixels(isC ? 'C' : 'F');
        // Below the pointer's rows the page is the picture.
        const bool shown = std::memcmp(h.pc().vga().memory() + 120 * 320, picture.data() + 120 * 320, 80 * 320) == 0;
        (isC ? out->pageCShown : out->pageFShown) = shown;
      });
    });
    m.then_click(NOWHERE.x, NOWHERE.y);  // ends a page; elsewhere it does nothing
  }
  m.then([out](pc::HeadlessHost& hm) {
    for (int row = 0; row < 3; ++row) out->shownCounters[row] = read_counter(hm.pc().vga().memory(), 85 + 31 * row);
  });
  m.then_click(QUIT.x, QUIT.y);

  out->status = m.run_program(karmu_main, {});
  out->console = m.pc().runtime().console_output();
  out->credits = machineState.credits;
  out->winnings = machineState.winnings;
  out->lastWin = machineState.lastWin;
  out->moneyIn = machineState.moneyIn;
  out->moneyOut = machineState.moneyOut;
  out->pagesEnabled = machineState.pagesEnabled;
  out->introMode = machineState.introMode;
  out->allocations = m.pc().heap().allocation_count();
  out->scriptLeft = m.script_left();
  out->statistics = folder.read("karmu.til");
  // The warning: 1000 Hz held to a tick mark, right after the 1000 Hz beep of the collect or
  // page-F button (nothing else in the game sounds 1000 Hz twice within a millisecond).
  std::vector<std::pair<Clocks, Clocks>> tones;  // start, end of each 1000 Hz tone
  const auto& timeline = m.pc().speaker().timeline();
  for (size_t i = 0; i + 1 < timeline.size(); ++i) {
    const auto& s = timeline[i];
    if (!(s.connected && s.gate && s.count == pc::PIT_HZ / 1000)) continue;
    if (!tones.empty() && tones.back().second == s.time) {
      tones.back().second = timeline[i + 1].time;
    } else {
      tones.emplace_back(s.time, timeline[i + 1].time);
    }
  }
  for (size_t i = 1; i < tones.size(); ++i) {
    if (tones[i].first - tones[i - 1].second < clocks_from_ms(1)) out->warningTone = true;
  }
  return *out;
}

// Which allocations this process plays, and where its tally goes.
struct Part {
  uint32_t index = 0, count = 1;
  std::filesystem::path tally;  // empty: no tally file
};

Part this_part() {
  Part p;
  const char* index = std::getenv("KARMU_SWEEP_PART");
  const char* count = std::getenv("KARMU_SWEEP_PARTS");
  const char* tally = std::getenv("KARMU_SWEEP_TALLY");
  if (count) p.count = std::max<uint32_t>(1, static_cast<uint32_t>(std::strtoul(count, nullptr, 10)));
  if (index) p.index = static_cast<uint32_t>(std::strtoul(index, nullptr, 10));
  if (tally) p.tally = tally;
  return p;
}

// How often each reaction was seen.
struct Tally {
  uint32_t total = 0, played = 0;
  int outOfMemory = 0, pagesOff = 0, noMusic = 0, warnings = 0, unseen = 0, staleDigits = 0;
};

// A start time whose spin wins with the music played (found by trying), and its run undisturbed.
struct Setting {
  int64_t start = 0;
  Outcome base;
};

Setting find_setting() {
  Setting s;
  for (int64_t t = 852076800; t < 852076800 + 200 && s.start == 0; ++t) {
    const Outcome o = play(t, 0);
    if (o.status == 0 && o.win > 0 && o.win < 30) s.start = t, s.base = o;
  }
  return s;
}

// Each kind of reaction occurred.
void check_every_reaction(const Tally& t) {
  EXPECT_GT(t.outOfMemory, 60);
  EXPECT_EQ(t.pagesOff, 2) << "picture C's block and the page-C save block";
  EXPECT_GE(t.noMusic, 1) << "the first sample buffer";
  EXPECT_GE(t.warnings, 2) << "the payout's and page F's screen buffers";
  EXPECT_GT(t.unseen, 0);
}

// Start-up allocations (before the game's first pass) that end the program, and the ones that
// only take something away.
TEST(AllocationSweep, EveryFailingAllocationEndsInADocumentedReaction) {
  const Part part = this_part();
  const std::filesystem::path tallyFile = part.tally / ("part_" + std::to_string(part.index) + ".txt");
  std::error_code ec;
  if (!part.tally.empty()) std::filesystem::remove(tallyFile, ec);  // a part that fails leaves none
  const Setting setting = find_setting();
  ASSERT_NE(setting.start, 0);
  const int64_t start = setting.start;
  const Outcome& base = setting.base;
  ASSERT_EQ(base.status, 0);
  ASSERT_TRUE(base.collected);
  ASSERT_TRUE(base.pageCShown);
  ASSERT_TRUE(base.pageFShown);
  ASSERT_FALSE(base.warningTone);
  ASSERT_EQ(base.scriptLeft, 0u);
  const uint32_t total = base.allocations;
  ASSERT_GT(total, 100u);

  EXPECT_EQ(base.shownCounters[0], 0);
  EXPECT_EQ(base.shownCounters[1], 0);
  EXPECT_EQ(base.shownCounters[2], base.win);
  Tally tally;
  tally.total = total;
  int& outOfMemory = tally.outOfMemory;
  int& pagesOff = tally.pagesOff;
  int& noMusic = tally.noMusic;
  int& warnings = tally.warnings;
  int& unseen = tally.unseen;
  int& staleDigits = tally.staleDigits;
  for (uint32_t n = 1; n <= total; ++n) {
    if (n % part.count != part.index) continue;
    ++tally.played;
    const Outcome o = play(start, n);
    const std::string at = "allocation " + std::to_string(n) + " of " + std::to_string(total) + " (script left " +
                           std::to_string(o.scriptLeft) + ", win " + std::to_string(o.win) + ", collected " +
                           std::to_string(o.collected) + ")";
    ASSERT_TRUE(o.status == 0 || o.status == 2) << at << ": status " << o.status;
    if (o.status == 2) {
      EXPECT_EQ(o.console, "Out of memory!\n") << at;
      EXPECT_EQ(o.statistics, "") << at;
      ++outOfMemory;
      continue;
    }
    EXPECT_EQ(o.scriptLeft, 0u) << at;
    // The money: 5 mk in, all of it bet; the win either paid out or, without the payout's
    // buffer, still on the winnings counter and not counted as paid.
    EXPECT_EQ(o.moneyIn, 5) << at;
    EXPECT_EQ(o.credits, 0) << at;
    EXPECT_EQ(o.lastWin, o.win) << at;
    EXPECT_EQ(o.winnings + o.moneyOut, o.win) << at;
    EXPECT_TRUE(o.winnings == 0 || o.moneyOut == 0) << at;
    const int out = o.moneyOut;
    EXPECT_EQ(o.console, report(5, 5, out, out, out * 100 / 5, out * 100 / 5) + CLOSING_LINE)
        << at;
    EXPECT_EQ(o.statistics, "5\r\n" + std::to_string(out) + "\r\n" + std::to_string(out * 100 / 5) + "\r\n(dpros=8)\r\n")
        << at;
    const bool collectFailed = o.win > 0 && !o.collected;
    if (collectFailed) {
      EXPECT_TRUE(o.warningTone) << at << ": a payout without its buffer warns";
      EXPECT_EQ(o.winnings, o.win) << at;
    }
    if (o.pagesEnabled == 0) {
      EXPECT_FALSE(o.pageCShown) << at;
      ++pagesOff;
    } else if (!o.pageFShown) {
      EXPECT_TRUE(o.warningTone) << at << ": page F without its buffer warns";
    }
    if (o.introMode == 1) ++noMusic;
    if (o.warningTone) ++warnings;
    // The counters on the screen: the state's values, unless a digit's draw had no work copy (then
    // that digit still shows what it showed before; the run has no other reaction).
    const bool countersShown = o.shownCounters[0] == o.credits && o.shownCounters[1] == o.winnings &&
                               o.shownCounters[2] == o.lastWin;
    if (!countersShown) {
      EXPECT_TRUE(o.pagesEnabled == 1 && o.introMode == 0 && !o.warningTone) << at;
      ++staleDigits;
    }
    if (o.pagesEnabled == 1 && o.introMode == 0 && !o.warningTone) {
      // Nothing the player is told about: a sprite drawn without its work copy, a coin without
      // its flash, or the tray's picture taken again.
      EXPECT_TRUE(o.collected || o.win == 0) << at;
      EXPECT_TRUE(o.pageCShown) << at;
      ++unseen;
    }
  }
  std::printf("part %u of %u: %u of %u allocations: %d out of memory, %d pages off, %d no music, %d warnings, "
              "%d unseen (%d with a stale counter digit)\n",
              part.index, part.count, tally.played, total, outOfMemory, pagesOff, noMusic, warnings, unseen,
              staleDigits);
  if (part.tally.empty()) {
    check_every_reaction(tally);
    return;
  }
  std::ofstream out(tallyFile, std::ios::trunc);
  out << tally.total << ' ' << tally.played << ' ' << outOfMemory << ' ' << pagesOff << ' ' << noMusic << ' '
      << warnings << ' ' << unseen << ' ' << staleDigits << '\n';
  ASSERT_TRUE(out.good()) << "cannot write the tally into " << part.tally;
}

// The parts' tallies together: every allocation played once, and each kind of reaction seen.
TEST(AllocationSweep, EveryKindOfReactionOccurred) {
  const Part part = this_part();
  if (part.tally.empty()) GTEST_SKIP() << "the whole sweep checks this itself without KARMU_SWEEP_TALLY";
  Tally sum;
  for (uint32_t i = 0; i < part.count; ++i) {
    std::ifstream in(part.tally / ("part_" + std::to_string(i) + ".txt"));
    Tally t;
    in >> t.total >> t.played >> t.outOfMemory >> t.pagesOff >> t.noMusic >> t.warnings >> t.unseen >> t.staleDigits;
    ASSERT_TRUE(in) << "no tally from part " << i << " in " << part.tally;
    if (i > 0) {
      ASSERT_EQ(t.total, sum.total) << "part " << i << " swept another game";
    }
    sum.total = t.total;
    sum.played += t.played;
    sum.outOfMemory += t.outOfMemory, sum.pagesOff += t.pagesOff, sum.noMusic += t.noMusic;
    sum.warnings += t.warnings, sum.unseen += t.unseen, sum.staleDigits += t.staleDigits;
  }
  EXPECT_EQ(sum.played, sum.total);
  check_every_reaction(sum);
}

}  // namespace

// The exact odds of the machine with ideal, independent random numbers.
//
// The spin is a Markov chain on the reels' resting positions. From a resting position (p0, p1, p2)
// every turning reel moves one position down a frame, and each frame the leftmost turning reel is
// told to stop with the stop odds:
//   1. reel 0 turns t0 >= 1 frames (geometric), and reels 1 and 2 turn with it;
//   2. reel 1 turns t1 >= 1 more frames, and reel 2 with it;
//   3. reel 2 turns on alone; at each position x it reaches, a stop event comes with the stop
//      odds, and is refused with the hold-back odds when the peek win at x is over the threshold.
// Each step is a walk round a circle of positions that ends at each position with a known chance,
// so a spin's transition is computed without listing its 24^3 x 24^3 entries. The chain is run to
// stationarity from an even start; the figures of a line set are read from where it rests.
#pragma once

#include <vector>

#include "par/reel_model.h"

namespace par {

struct WinShare {
  int win;
  double probability;
};

// The figures of one set of bet lines. The result of a spin is its win less the stake, so its
// standard deviation is that of the win.
struct Figures {
  int lineSet = 0;
  double rtp = 0;         // mean win / money bet
  double hitRate = 0;     // a spin wins something
  double bigWinRate = 0;  // a spin wins more than the hold-back threshold (10)
  double sd = 0;          // of a spin's result, in mk
  std::vector<WinShare> wins;   // every possible win, smallest first, 0 included
  std::vector<double> rowHits;  // per pay-table row: bet lines showing it, per spin
};

struct Stationary {
  std::vector<double> distribution;  // over ReelModel states
  int spins = 0;                     // spins of the chain run to reach it
  double residual = 0;               // sum of |change| in the last spin
};

// The distribution of resting positions after one more spin.
std::vector<double> spin_once(const ReelModel& m, int lineSet, const std::vector<double>& before);
// The mean length of a spin and how often the hold-back refuses a stop, from a distribution of
// where the reels rest before it.
struct SpinLength {
  double frames = 0;    // frames of run_reels, the settling frame of the last reel included
  double refusals = 0;  // stop events of the last reel refused, per spin
};
SpinLength spin_length(const ReelModel& m, int lineSet, const std::vector<double>& start);
// Run from the even start until a spin changes the distribution by under `tolerance` in all.
Stationary stationary(const ReelModel& m, int lineSet, double tolerance = 1e-15);
Figures figures_at(const ReelModel& m, int lineSet, const std::vector<double>& distribution);

struct ExactSet {
  Figures figures;          // the machine's rules
  Figures withoutHoldBack;  // the same with the hold-back rule off
  Stationary chain;
};
ExactSet exact_set(const ReelModel& m, int lineSet);
// All 31 non-empty line sets, in order of their bits (1..31).
std::vector<ExactSet> exact_all(const ReelModel& m);

}  // namespace par

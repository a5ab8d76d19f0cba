#include "par/bankroll.h"

#include <algorithm>
#include <future>

#include "par/exact.h"
#include "par/fast_spin.h"
#include "par/parallel.h"

namespace par {

namespace {
constexpr int PARALLEL_STATES = 4096;
}  // namespace

ExactDoubling exact_doubling(const ReelModel& m, const BankrollPlan& plan) {
  const int stake = lines_in(plan.lineSet);
  const std::vector<int16_t>& win = m.win.at(plan.lineSet);
  // inPlay[money][state]: the chance of holding that money with the reels resting there.
  std::vector<std::vector<double>> inPlay(plan.target);
  inPlay[plan.money].assign(m.states(), 1.0 / m.states());
  ExactDoubling d;
  constexpr double SETTLED = 1e-13;
  constexpr int MAX_SPINS = 100000;
  for (double left = 1; left > SETTLED && d.spins < MAX_SPINS; ++d.spins) {
    // The spin of every amount of money at once, then the money moved by the wins.
    // (A small chain is quicker spun in this thread than handed to others.)
    const auto launch = m.states() >= PARALLEL_STATES ? std::launch::async : std::launch::deferred;
    std::vector<std::future<std::vector<double>>> spun(plan.target);
    for (int money = stake; money < plan.target; ++money) {
      if (!inPlay[money].empty())
        spun[money] = std::async(launch, [&, money] { return spin_once(m, plan.lineSet, inPlay[money]); });
    }
    std::vector<std::vector<double>> next(plan.target);
    // Summed apart first: late in the run the shares are too small to add to the totals one by one.
    double doubled = 0, ruined = 0;
    for (int money = stake; money < plan.target; ++money) {
      if (!spun[money].valid()) continue;
      const std::vector<double> after = spun[money].get();
      for (int state = 0; state < m.states(); ++state) {
        const int now = money - stake + win[state];
        if (now >= plan.target) {
          doubled += after[state];
        } else if (now < stake) {
          ruined += after[state];
        } else {
          if (next[now].empty()) next[now].assign(m.states(), 0);
          next[now][state] += after[state];
        }
      }
    }
    d.doubled += doubled;
    d.ruined += ruined;
    inPlay.swap(next);
    left = 0;
    for (const auto& level : inPlay)
      for (double p : level) left += p;
  }
  return d;
}

int64_t PlayerRuns::quantile(double q) const {
  if (spinsLasted.empty()) return 0;
  const size_t at = std::min(spinsLasted.size() - 1, static_cast<size_t>(q * spinsLasted.size()));
  return spinsLasted[at];
}

double PlayerRuns::share_lasting(int64_t spins) const {
  const auto first = std::lower_bound(spinsLasted.begin(), spinsLasted.end(), spins);
  return static_cast<double>(spinsLasted.end() - first) / spinsLasted.size();
}

namespace {

struct Life {
  int64_t spins = 0;
  bool doubled = false;
};

template <typename G>
Life play_until_broke(const FastSpin& fast, const BankrollPlan& plan, G& g, Stops stops) {
  const int stake = lines_in(plan.lineSet);
  Life life;
  // A player who is still in play after this many spins stops (none has, with this machine).
  constexpr int64_t LONGEST = 100000000;
  for (int64_t money = plan.money; money >= stake && life.spins < LONGEST; ++life.spins) {
    money += fast.spin(g, stops) - stake;
    if (money >= plan.target) life.doubled = true;
  }
  return life;
}

// Runs play(i) for players 0..n-1 on every processor and gathers their lives.
template <typename Play>
PlayerRuns gather(int64_t n, Play play) {
  const int threads = worker_limit();
  std::vector<std::future<std::vector<Life>>> parts;
  for (int t = 0; t < threads; ++t) {
    parts.push_back(std::async(std::launch::async, [=] {
      std::vector<Life> lives;
      for (int64_t i = t; i < n; i += threads) lives.push_back(play(i));
      return lives;
    }));
  }
  PlayerRuns runs;
  int64_t doubled = 0;
  double total = 0;
  for (auto& part : parts) {
    for (const Life& life : part.get()) {
      runs.spinsLasted.push_back(life.spins);
      doubled += life.doubled;
      total += static_cast<double>(life.spins);
    }
  }
  std::sort(runs.spinsLasted.begin(), runs.spinsLasted.end());
  runs.players = n;
  runs.doubledShare = static_cast<double>(doubled) / n;
  runs.meanSpins = total / n;
  return runs;
}

}  // namespace

PlayerRuns ideal_players(const ReelModel& m, int holdBackDivisor, const BankrollPlan& plan, int64_t players,
                         uint64_t seed) {
  const FastSpin fast(m, holdBackDivisor, plan.lineSet);
  return gather(players, [&](int64_t i) {
    IdealGenerator g;
    std::seed_seq words{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32), static_cast<uint32_t>(i),
                        static_cast<uint32_t>(i >> 32)};
    g.engine.seed(words);
    Stops stops;
    for (int& p : stops.p) p = g.draw() % m.positions;
    return play_until_broke(fast, plan, g, stops);
  });
}

PlayerRuns seed_players(const ReelModel& m, int holdBackDivisor, const BankrollPlan& plan) {
  const FastSpin fast(m, holdBackDivisor, plan.lineSet);
  constexpr int64_t SEEDS = 65536;
  return gather(SEEDS, [&](int64_t seed) {
    RunState s = start_up_state(static_cast<uint16_t>(seed), m.positions);
    // The money goes in as 5 mk coins, whose landing rattles draw before the first spin.
    for (int coin = 0; coin < plan.money / 5; ++coin) drop_coin_draws(s.generator, 5);
    return play_until_broke(fast, plan, s.generator, s.stops);
  });
}

}  // namespace par

/*
 * Plays whole coin sessions on the fast model and finds the cycle that their start states fall
 * into. play_session moves a SessionState on by one session, and session_cycle hands it to
 * find_cycle as the step, then replays the lead and one full turn to add up spins, bets and wins.
 */
#include "par/sessions.h"

#include "par/cycle.h"

namespace par {

SessionResult play_session(const FastSpin& fast, const SessionPlan& plan, SessionState& s) {
  constexpr int COIN = 5;
  const int stake = lines_in(plan.lineSet);
  int credits = s.credits, winnings = 0;
  for (int c = 0; c < plan.coins; ++c) {
    drop_coin_draws(s.run.generator, COIN);
    credits += COIN;
  }
  SessionResult r;
  while (credits + winnings >= stake) {
    const int fromCredits = std::min(credits, stake);
    credits -= fromCredits;
    // The winnings cover what the credits can't: with a stake of 5, credits 3 and winnings 4, the
    // spin takes 3 and 2 and leaves winnings of 2.
    winnings -= stake - fromCredits;
    const int win = fast.spin(s.run);
    winnings += win;
    r.won += win;
    r.bet += stake;
    ++r.spins;
  }
  for (int c = paid_coins(winnings); c > 0; --c) paid_coin_draws(s.run.generator);
  s.credits = credits;
  return r;
}

SessionCycle session_cycle(const ReelModel& m, int holdBackDivisor, const SessionPlan& plan, uint16_t seed) {
  const FastSpin fast(m, holdBackDivisor, plan.lineSet);
  SessionState start;
  start.run = start_up_state(seed, m.positions);
  SessionCycle c;
  c.seed = seed;
  std::tie(c.lead, c.length) = find_cycle(start, [&](SessionState& s) { play_session(fast, plan, s); });
  SessionState s = start;
  for (int64_t i = 0; i < c.lead; ++i) play_session(fast, plan, s);
  // Zeroed after the lead, so that the total read below covers one turn of the cycle only.
  s.run.generator.draws = 0;
  int64_t bet = 0, won = 0;
  for (int64_t i = 0; i < c.length; ++i) {
    const SessionResult r = play_session(fast, plan, s);
    c.spins += r.spins;
    bet += r.bet;
    won += r.won;
  }
  c.draws = s.run.generator.draws;
  c.rtp = bet > 0 ? static_cast<double>(won) / static_cast<double>(bet) : 0;
  return c;
}

}  // namespace par

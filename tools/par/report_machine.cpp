// The report's description of the machine: its symbols, reel strips, pay table, pay lines and
// random-number generator.
#include <ostream>

#include "game/machine.h"
#include "par/fast_spin.h"
#include "par/report.h"
#include "par/report_format.h"
#include "par/symbols.h"

namespace par {

namespace {

void strips(std::ostream& o) {
  o << "### Reel strips\n\nEach reel is a circular strip of " << STRIP_LENGTH << " symbols; the middle row shows "
       "the stop position, the top row the one before it and the bottom row the one after it.\n\n"
       "| position | reel 1 | reel 2 | reel 3 |\n|---|---|---|---|\n";
  // Positions count from 1 and index reelStrips directly, so the loop runs up to and including
  // STRIP_LENGTH; the printed number is the same one the stops use.
  for (int position = 1; position <= STRIP_LENGTH; ++position) {
    o << "| " << position << " |";
    for (int r = 0; r < REEL_COUNT; ++r) o << " " << symbol_name(reelStrips[r][position]) << " |";
    o << "\n";
  }
  const auto counts = symbol_counts();
  o << "\nSymbols on each reel:\n\n| symbol | number | reel 1 | reel 2 | reel 3 |\n|---|---|---|---|---|\n";
  for (int symbol = 0; symbol < SYMBOLS; ++symbol) {
    o << "| " << SYMBOL_NAMES[symbol] << " | " << symbol << " |";
    for (int r = 0; r < REEL_COUNT; ++r) o << " " << counts[r][symbol] << " |";
    o << "\n";
  }
  // The totals are STRIP_LENGTH itself, not a sum of the counts above. The three cells are written
  // out by hand, as are the three reel columns in the headings, while the loops follow REEL_COUNT;
  // a change to the number of reels must touch both.
  o << "| all | | " << STRIP_LENGTH << " | " << STRIP_LENGTH << " | " << STRIP_LENGTH << " |\n\n";
}

void pay_table(std::ostream& o) {
  o << "### Pay table\n\nA line pays the first row of the table its three symbols match (exact rows 0-14 first, "
       "then the rows with \"any\"). A spin pays the best line pay times the number of winning lines, not the "
       "sum of the line pays.\n\n| row | reel 1 | reel 2 | reel 3 | pay (mk) |\n|---|---|---|---|---|\n";
  // The printed row number is the index into PAY_TABLE, which the text above refers to as rows
  // 0-14. In each row the first REEL_COUNT entries are symbols and entry 3 is the pay.
  for (int row = 0; row < static_cast<int>(std::size(PAY_TABLE)); ++row) {
    o << "| " << row << " |";
    for (int r = 0; r < REEL_COUNT; ++r) o << " " << symbol_name(PAY_TABLE[row][r]) << " |";
    o << " " << PAY_TABLE[row][3] << " |\n";
  }
  // Matched to PAY_LINES by index alone, so reordering or adding a pay line means changing this
  // list in step.
  static const char* const PATHS[] = {"middle row", "bottom row", "top row", "bottom left to top right",
                                      "top left to bottom right"};
  o << "\n### Pay lines\n\n| line | reel 1 | reel 2 | reel 3 | path |\n|---|---|---|---|---|\n";
  static const char* const ROWS[] = {"top", "middle", "bottom"};
  for (int k = 0; k < LINE_COUNT; ++k) {
    o << "| " << k + 1 << " |";
    // PAY_LINES holds each reel's row as an offset from the middle one, and adding 1 turns it into
    // an index of ROWS: -1 gives "top", 0 "middle" and 1 "bottom". An offset outside -1 to 1 would
    // read past the list.
    for (int r = 0; r < REEL_COUNT; ++r) o << " " << ROWS[PAY_LINES[k][r] + 1] << " |";
    o << " " << PATHS[k] << " |\n";
  }
  o << "\n";
}

void generator(std::ostream& o) {
  // Only the multiplier, the increment and the bit range come from constants. The 15 bits, the top
  // value 32 767, the period and the seed count are plain text and need editing by hand if the
  // generator's constants change. The repeat time is 65 536 s = 64 800 + 720 + 16 s, hence 18 h 12
  // min 16 s.
  o << "### Random numbers\n\nEvery random choice of the program comes from the C runtime's generator: a 32-bit "
       "state moved on by state × "
    << GENERATOR_MULTIPLIER << " + " << GENERATOR_INCREMENT << " (mod 2³²); a draw keeps bits " << DRAW_SHIFT << "-"
    << DRAW_SHIFT + DRAW_BITS - 1 << " of the new state, a number 0-32 767 (15 bits). The multiplier less one is a "
       "multiple of 4 and the increment is odd, so the state runs through all 2³² values before it repeats: the "
       "period is 4 294 967 296 draws. Start-up seeds it once with the low 16 bits of the clock's seconds "
       "(srand), so a start-up is one of only **65 536** games, and the same one again every 65 536 seconds "
       "(18 h 12 min 16 s). All seeds lie on the same one cycle of states; a seed only says where on it the "
       "game begins. Start-up then draws each reel's stop (reel 1 first); from there every frame of a spin "
       "draws for its stop event, every stop of reel 3 draws for the hold-back, every reel's stop draws the "
       "length of its rattle and the rattle draws its tones, a win's rattle draws its tones, every coin "
       "dropped draws its rattle, and every coin the collect button pays draws its flash, pauses, pictures "
       "and rattle.\n\n";
}

}  // namespace

void write_machine_section(std::ostream& o, bool plotsMade) {
  o << "## The machine\n\nThree reels, five pay lines over the 3 × 3 window, 1 mk a line. The symbols are "
       "numbered as the program numbers them.\n\n";
  // The picture is linked only when the plots were made, so the report doesn't point to an image
  // that isn't there.
  if (plotsMade) o << "![The five pay lines](lines.png)\n\n";
  strips(o);
  pay_table(o);
  generator(o);
}

}  // namespace par

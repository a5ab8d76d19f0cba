// The words on the machine's pictures, one set a language: the Finnish machine and its English
// twin. The pictures are drawn the same way in both; only these texts differ, so every control,
// lamp and region the game cuts stays where it is. Texts are UTF-8 (drawn in code page 437).
#pragma once

#include <string>
#include <vector>

namespace art {

struct Words {
  std::string subtitle;     // under the name, on the marquee and the intro: "fruit machine"
  std::string helpPlaque;   // the plaque that opens the how-to-play page
  std::string quit;         // above the quit button
  std::string counters[3];  // the money, the winnings, the last win
  std::string spin;         // the spin button
  std::string collect;      // the button that pays the winnings into the tray
  std::string perLine;      // under "1 mk" on the button deck: the price of a line
  std::string tray;         // over the coin tray
  std::string skipIntro;    // the intro's line
  // The pay table's heading: its title, the bet, what "?" means.
  std::string payTitle, payBet, payAny;
  // The how-to-play page: title, the numbered steps (each line at most 35 letters, beside the
  // picture of the lines), the quit line, the title of the lines' picture, the note under it (three
  // lines) and the line at the bottom.
  std::string howToTitle;
  std::vector<std::string> howTo;
  std::string howToQuit, linesTitle, linesNote[3], back;
};

extern const Words FINNISH;
extern const Words ENGLISH;

// The words the pictures are being drawn with (set by draw_picture).
const Words& words();
void use_words(const Words& w);

}  // namespace art

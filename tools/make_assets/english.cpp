// The English machine: the same pictures with the words in English, each no wider than the
// place the Finnish one has (the button labels fit inside the button's face, the steps of the
// how-to-play page beside its picture of the lines).
#include "make_assets/words.h"

namespace art {

const Words ENGLISH = {
    "FRUIT MACHINE",
    "HELP",
    "QUIT",
    {"CREDIT", "WINNINGS", "LAST WIN"},
    "SPIN",
    "TAKE",
    "PER LINE",
    "WINNINGS",
    "ESC skips",
    "PAY TABLE",
    "bet 1 mk a line",
    "? = any symbol",
    "HOW TO PLAY",
    {
        "1. Drop coins: click the 5 mk or",
        "   1 mk slot (keys Q and W). It",
        "   shows on the CREDIT counter.",
        "2. Choose lines: buttons 1-5 (or",
        "   keys 1-5). Each costs 1 mk.",
        "3. Press SPIN (Space). The reels",
        "   stop one by one from the left.",
        "4. Win = the line's best win",
        "   times the number of winning",
        "   lines. Pay table: 7 card (P).",
        "5. Wins gather on the WINNINGS",
        "   counter; you can play them too.",
        "6. TAKE (C) puts wins in the tray.",
    },
    "QUIT (X) ends the game. Help: H.",
    "LINES",
    {"Wins pay only", "on the lines", "you bet on."},
    "Click: back to the game",
};

}  // namespace art

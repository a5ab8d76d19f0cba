// The Finnish words of the machine, as it was made, and the words in use while a picture is drawn.
#include "make_assets/words.h"

namespace art {

// The values fill Words by position, so their order must match the fields in words.h. Neighbouring
// fields are often both plain strings, so two swapped texts still compile and land in the wrong
// place on the picture.
const Words FINNISH = {
    "HEDELMÄPELI",
    "OHJE",
    "LOPPU",
    {"RAHA", "VOITOT", "VOITTO"},
    "PELAA",
    "NOSTA",
    "LINJA",
    "VOITOT",
    "ESC ohittaa",
    "VOITTOTAULU",
    "panos 1 mk/linja",
    "? = mik\u00e4 tahansa",
    "PELIOHJEET",
    {
        "1. Pudota rahaa: klikkaa 5 mk:n tai",
        "   1 mk:n rahareik\u00e4\u00e4. Raha n\u00e4kyy",
        "   RAHA-laskurissa.",
        "2. Valitse linjat napeilla 1-5.",
        "   Jokainen linja maksaa 1 mk.",
        "3. Paina PELAA. Kiekot py\u00f6riv\u00e4t ja",
        "   pys\u00e4htyv\u00e4t vasemmalta alkaen.",
        "4. Voitto = linjan paras voitto",
        "   kertaa voittaneiden linjojen",
        "   m\u00e4\u00e4r\u00e4. Voittotaulu: 7-kortti.",
        "5. Voitot kertyv\u00e4t VOITOT-",
        "   laskuriin; niill\u00e4kin voi pelata.",
        "6. NOSTA maksaa voitot kaukaloon.",
    },
    "LOPPU lopettaa pelin.",
    "LINJAT",
    {"Voitto vain", "pelatuilla", "linjoilla."},
    "Klikkaa: takaisin peliin",
};

namespace {
// A plain address, so words() already answers with the Finnish set before use_words is called.
const Words* current = &FINNISH;
}  // namespace

const Words& words() { return *current; }
// Keeps the address, not a copy: w must outlive every later words() call, so don't pass a
// temporary.
void use_words(const Words& w) { current = &w; }

}  // namespace art

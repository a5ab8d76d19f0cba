// A demo: what the player did in one run of a program on the virtual PC, with the virtual moments
// it happened at, and what the run depends on and ended with, so that a replay can give the same
// run and can tell when it does not.
//
// A demo holds the start-up values of the run (the DOS clock's start time, the clocks a service
// call costs, the program's own random generator, the program's arguments, the window options the
// player chose), fingerprints of the data files the program reads, the player's files as the run
// found them, every input call with its moment and the machine's state at it (random generator,
// screen), and the end: moment, exit status, state, console text, the program's own figures and the
// player's files as the run left them.
//
// As text (format_demo, parse_demo) it is one item a line, and its last line holds the number of
// lines before it and their checksum: a damaged or truncated file, or one of another format
// version or program version, is refused with a reason of one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/demo/screen_print.h"
#include "platform/pc.h"
#include "platform/pc/clocks.h"

namespace pc {

class VirtualPc;

// The first word of a demo, before its format version.
constexpr const char* DEMO_MAGIC = "karmu-demo";
// The format version demos are written in, and the oldest one still read. Versions differ only
// in how screens are printed (screen_print.h); the rest of the format is the same.
constexpr int DEMO_FORMAT_VERSION = 3;
constexpr int DEMO_FORMAT_OLDEST = 1;

// One input call, as it reached the virtual PC.
struct DemoInput {
  enum Kind : uint8_t { MOUSE, PRESS, RELEASE, SCANCODE, CLOSE };
  Kind kind = MOUSE;
  Clocks time = 0;
  // It came in a service call's own step (see VirtualPc::at_service_call), not in a wait or an
  // idle poll.
  bool atCall = false;
  int x = 0, y = 0, buttons = 0;  // MOUSE: driver position and buttons
  uint16_t key = 0;               // PRESS, RELEASE: the key (0xE0nn extended); SCANCODE: the byte
  uint32_t rand = 0;              // the random generator's state at that moment
  uint64_t screen = 0;            // screen_print at that moment
};

// The word of the demo's text for a kind of input ("mouse", "press", ...).
const char* input_kind_word(DemoInput::Kind kind);

// A data file the program reads, by its fingerprint.
struct DataPrint {
  std::string name;
  bool present = false;
  uint64_t size = 0;
  uint64_t print = 0;
};

// A file of the player's folder with its whole content.
struct PlayerFile {
  std::string name;
  bool present = false;
  std::string content;
};

// What a run ended with.
struct DemoEnd {
  Clocks time = 0;
  int status = 0;
  uint32_t rand = 0;
  uint64_t screen = 0;
  uint64_t console = 0;               // fnv1a of the console output
  std::vector<std::string> figures;   // the program's own figures, one "name values" each
  std::vector<PlayerFile> files;      // the player's files as the run left them
};

struct Demo {
  int format = DEMO_FORMAT_VERSION;   // the format version, which says how screens are printed
  std::string program;                // the program's version
  int64_t startTime = 0;              // the DOS clock at the start, Unix seconds
  Clocks callCost = 0;
  bool ownGenerator = true;           // the program's own random generator drew its numbers
  std::vector<std::string> options;   // the window options, for the reader ("--scale=3")
  std::vector<std::string> args;      // the program's arguments
  std::vector<DataPrint> data;
  std::vector<PlayerFile> files;      // the player's files as the run found them
  std::vector<DemoInput> inputs;      // in the order they came
  DemoEnd end;
};

// The demo as text.
std::string format_demo(const Demo& demo);
// Reads a demo written by format_demo for `program` (the version running now). Returns "" when
// it is good, else why it is refused: "not a Karmu demo", "damaged (...)", "truncated ...",
// "a demo of format version N ...", "recorded by karmu X ...", "recorded with another random
// generator ...", or a field outside what a real recording can hold ("damaged (line N: the call
// cost 99999 is outside 1..100)"). The reason is printable: the demo's own bytes in it that are
// no printable ASCII are written \xNN.
std::string parse_demo(const std::string& text, const std::string& program, Demo& demo);

// `text` with every byte that is not printable ASCII (and the backslash) written \xNN, so that
// text from a demo can be printed on a terminal as it is.
std::string printable(const std::string& text);

// The version of this program, as demos name it.
const char* program_version();

// A plain DOS file name (up to 8 letters, digits, '_' or '-', then optionally '.' and up to 3):
// the only names a demo may give for files.
bool dos_file_name(const std::string& name);

// The fingerprints of the named files in `folder`, and the player's named files with their content.
std::vector<DataPrint> data_prints(const std::filesystem::path& folder, const std::vector<std::string>& names);
std::vector<PlayerFile> player_files(const std::filesystem::path& folder, const std::vector<std::string>& names);

// The whole content of a regular file; false when it cannot be read.
bool read_whole(const std::filesystem::path& file, std::string& content);

}  // namespace pc

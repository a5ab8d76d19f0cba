// Reading the demo as text (format_demo in demo_format.cpp writes it): every line checked, every
// value held to the range a real recording keeps to.
#include <algorithm>
#include <charconv>
#include <string_view>

#include "platform/demo/demo.h"
#include "platform/demo/demo_replay.h"  // the exit statuses a recording can hold

namespace pc {

namespace {

// The ranges a real recording keeps to; a value outside is refused, so that no demo can make a
// replay run for long or hold much.
constexpr Clocks MAX_CALL_COST = 100;                                // clocks a service call costs (2 as recorded)
constexpr Clocks MAX_RUN_TIME = static_cast<Clocks>(PIT_HZ) * 3600 * 12;  // twelve hours of play
constexpr int64_t MAX_START_TIME = 253402300799;                     // year 9999, either way from 1970
constexpr int MAX_MOUSE_POSITION = 65535;                            // either way
constexpr int MAX_BUTTONS = 7;                                       // left, right, middle
constexpr size_t MAX_WORDS = 64;                                     // options, arguments, figures
constexpr size_t MAX_FILES = 16;                                     // data files, player's files
constexpr size_t MAX_TEXT = 256;                                     // an option, argument or figure
constexpr size_t MAX_CONTENT = 65536;                                // a player's file
constexpr uint64_t MAX_DATA_SIZE = 64u << 20;                        // a data file
constexpr size_t MAX_INPUTS = 5000000;                               // inputs of one run
constexpr size_t MAX_DEMO_BYTES = 512u << 20;                        // the whole text
// ---- reading -----------------------------------------------------------------------------------------

struct Damaged {
  std::string reason;
};

bool unescape(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c > 0x7E) return false;
    if (c != '%') {
      out += static_cast<char>(c);
      continue;
    }
    unsigned value = 0;
    if (i + 2 >= text.size()) return false;
    const auto r = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
    if (r.ptr != text.data() + i + 3) return false;
    out += static_cast<char>(value);
    i += 2;
  }
  return true;
}

// The lines of a demo, read one at a time; every fault names its line.
class Lines {
 public:
  explicit Lines(std::string_view body) {
    size_t start = 0;
    while (start < body.size()) {
      const size_t end = std::min(body.find('\n', start), body.size());
      lines_.push_back(body.substr(start, end - start));
      start = end + 1;
    }
  }
  size_t count() const { return lines_.size(); }
  bool more() const { return next_ < lines_.size(); }
  // The key (first word) of the next line, "" at the end.
  std::string_view peek() const { return more() ? lines_[next_].substr(0, lines_[next_].find(' ')) : ""; }
  // The next line, split into `words` words; with `text`, the last takes the rest of the line,
  // spaces and all.
  std::vector<std::string_view> take(std::string_view key, size_t words, bool text = false) {
    current_ = next_ + 1;
    if (!more() || peek() != key) fail("expected \"" + std::string(key) + "\"");
    const std::string_view line = lines_[next_++];
    std::vector<std::string_view> out;
    size_t start = 0;
    while (out.size() + 1 < words) {
      const size_t space = line.find(' ', start);
      if (space == std::string_view::npos) fail("too few words");
      out.push_back(line.substr(start, space - start));
      start = space + 1;
    }
    out.push_back(line.substr(start));
    if (!text && out.back().find(' ') != std::string_view::npos) fail("too many words");
    return out;
  }
  // A fault of the line taken last.
  [[noreturn]] void fail(const std::string& what) const {
    throw Damaged{"damaged (line " + std::to_string(current_) + ": " + what + ")"};
  }
  // A fault of the line not taken yet.
  [[noreturn]] void fail_next(const std::string& what) {
    current_ = next_ + 1;
    fail(what);
  }

 private:
  std::vector<std::string_view> lines_;
  size_t next_ = 0;
  size_t current_ = 0;
};

template <class T>
T number(Lines& lines, std::string_view word, int base = 10) {
  T value{};
  const auto r = std::from_chars(word.data(), word.data() + word.size(), value, base);
  if (word.empty() || r.ec != std::errc() || r.ptr != word.data() + word.size()) {
    lines.fail("\"" + std::string(word) + "\" is not a number");
  }
  return value;
}

// A decimal number from `low` to `high`, which the recording of a real run keeps to.
template <class T>
T bounded(Lines& lines, std::string_view word, T low, T high, const char* what) {
  const T value = number<T>(lines, word);
  if (value < low || value > high) {
    lines.fail(std::string(what) + " " + std::string(word) + " is outside " + std::to_string(low) + ".." +
               std::to_string(high));
  }
  return value;
}

// At most `most` items of a kind.
void count_within(Lines& lines, size_t count, size_t most, const char* what) {
  if (count > most) lines.fail("more than " + std::to_string(most) + " " + what);
}

// Exactly `digits` hex digits, or (with `upTo`) one to `digits`.
template <class T>
T hex_number(Lines& lines, std::string_view word, size_t digits, bool upTo = false) {
  if (upTo ? word.size() > digits : word.size() != digits) {
    lines.fail("\"" + std::string(word) + "\" is not " + (upTo ? "up to " : "") + std::to_string(digits) + " hex digits");
  }
  return number<T>(lines, word, 16);
}

std::string text_of(Lines& lines, std::string_view word, size_t most = MAX_TEXT) {
  std::string out;
  if (!unescape(word, out)) lines.fail("a text with a bad escape");
  if (out.size() > most) lines.fail("a text longer than " + std::to_string(most) + " bytes");
  return out;
}

std::string file_name(Lines& lines, std::string_view word) {
  const std::string name(word);
  if (!dos_file_name(name)) lines.fail("\"" + name + "\" is not a DOS file name");
  return name;
}

void read_files(Lines& lines, const std::string& when, std::vector<PlayerFile>& files) {
  for (;;) {
    PlayerFile f;
    if (lines.peek() == when + "-file") {
      const auto w = lines.take(when + "-file", 3, true);
      f.name = file_name(lines, w[1]);
      f.present = true;
      f.content = text_of(lines, w[2], MAX_CONTENT);
    } else if (lines.peek() == when + "-nofile") {
      f.name = file_name(lines, lines.take(when + "-nofile", 2)[1]);
    } else {
      return;
    }
    count_within(lines, files.size() + 1, MAX_FILES, "player's files");
    files.push_back(f);
  }
}

bool read_input(Lines& lines, DemoInput& in, Clocks since) {
  const std::string_view key = lines.peek();
  bool found = false;
  for (DemoInput::Kind kind : {DemoInput::MOUSE, DemoInput::PRESS, DemoInput::RELEASE, DemoInput::SCANCODE, DemoInput::CLOSE}) {
    if (key == input_kind_word(kind)) in.kind = kind, found = true;
  }
  if (!found) return false;
  const size_t values = in.kind == DemoInput::MOUSE ? 3 : in.kind == DemoInput::CLOSE ? 0 : 1;
  const auto w = lines.take(key, 5 + values);
  in.time = bounded<Clocks>(lines, w[1], 0, MAX_RUN_TIME, "the moment");
  if (in.time < since) lines.fail("an input earlier than the one before it");
  if (w[2] != "c" && w[2] != "w") lines.fail("\"" + std::string(w[2]) + "\" is neither c nor w");
  in.atCall = w[2] == "c";
  if (in.kind == DemoInput::MOUSE) {
    in.x = bounded<int>(lines, w[3], -MAX_MOUSE_POSITION, MAX_MOUSE_POSITION, "the mouse's x");
    in.y = bounded<int>(lines, w[4], -MAX_MOUSE_POSITION, MAX_MOUSE_POSITION, "the mouse's y");
    in.buttons = bounded<int>(lines, w[5], 0, MAX_BUTTONS, "the buttons");
  } else if (in.kind == DemoInput::SCANCODE) {
    in.key = hex_number<uint8_t>(lines, w[3], 2);
  } else if (values == 1) {
    in.key = hex_number<uint16_t>(lines, w[3], 4, true);
  }
  in.rand = hex_number<uint32_t>(lines, w[3 + values], 8);
  in.screen = hex_number<uint64_t>(lines, w[4 + values], 16);
  return true;
}

void read_body(Lines& lines, Demo& demo) {
  lines.take(DEMO_MAGIC, 2);
  demo.program = std::string(lines.take("program", 2)[1]);
  if (demo.program.size() > MAX_TEXT) lines.fail("a program version longer than " + std::to_string(MAX_TEXT) + " bytes");
  demo.startTime = bounded<int64_t>(lines, lines.take("start-time", 2)[1], -MAX_START_TIME, MAX_START_TIME, "the start time");
  demo.callCost = bounded<Clocks>(lines, lines.take("call-cost", 2)[1], 1, MAX_CALL_COST, "the call cost");
  const std::string_view generator = lines.take("random", 2)[1];
  if (generator != "program" && generator != "other") lines.fail("\"" + std::string(generator) + "\" is no random generator");
  demo.ownGenerator = generator == "program";
  while (lines.peek() == "option") {
    count_within(lines, demo.options.size() + 1, MAX_WORDS, "options");
    demo.options.push_back(text_of(lines, lines.take("option", 2, true)[1]));
  }
  while (lines.peek() == "arg") {
    count_within(lines, demo.args.size() + 1, MAX_WORDS, "arguments");
    demo.args.push_back(text_of(lines, lines.take("arg", 2, true)[1]));
  }
  while (lines.peek() == "data") {
    count_within(lines, demo.data.size() + 1, MAX_FILES, "data files");
    const auto w = lines.take("data", 4);
    DataPrint p;
    p.name = file_name(lines, w[1]);
    p.present = w[2] != "-";
    if (p.present) {
      p.size = bounded<uint64_t>(lines, w[2], 0, MAX_DATA_SIZE, "the size");
      p.print = hex_number<uint64_t>(lines, w[3], 16);
    } else if (w[3] != "-") {
      lines.fail("a missing file with a fingerprint");
    }
    demo.data.push_back(p);
  }
  read_files(lines, "start", demo.files);
  DemoInput in;
  while (read_input(lines, in, demo.inputs.empty() ? 0 : demo.inputs.back().time)) {
    count_within(lines, demo.inputs.size() + 1, MAX_INPUTS, "inputs");
    demo.inputs.push_back(in);
  }
  if (lines.peek() != "end") lines.fail_next("\"" + std::string(lines.peek()) + "\" where an input or the end should be");
  const auto w = lines.take("end", 6);
  DemoEnd& end = demo.end;
  end.time = bounded<Clocks>(lines, w[1], 0, MAX_RUN_TIME, "the end's moment");
  if (!demo.inputs.empty() && end.time < demo.inputs.back().time) lines.fail("an end before the last input");
  // A host's status, or one of the machine's own below 0 (a timed out, crashed or out-of-step run).
  end.status = bounded<int>(lines, w[2], STATUS_OUT_OF_STEP, 255, "the exit status");
  end.rand = hex_number<uint32_t>(lines, w[3], 8);
  end.screen = hex_number<uint64_t>(lines, w[4], 16);
  end.console = hex_number<uint64_t>(lines, w[5], 16);
  while (lines.peek() == "figure") {
    count_within(lines, end.figures.size() + 1, MAX_WORDS, "figures");
    end.figures.push_back(text_of(lines, lines.take("figure", 2, true)[1]));
  }
  read_files(lines, "end", end.files);
  if (lines.more()) lines.fail_next("\"" + std::string(lines.peek()) + "\" where the demo should end");
}

}  // namespace

namespace {

// Why the text is refused, "" when it is a good demo of `program`.
std::string refusal(const std::string& text, const std::string& program, Demo& demo) {
  if (text.size() > MAX_DEMO_BYTES) return "longer than any demo (" + std::to_string(text.size()) + " bytes)";
  // The format version first: a later version may lay out even its checksum otherwise.
  const std::string_view all(text);
  const std::string_view first = all.substr(0, all.find('\n'));
  const std::string magic = std::string(DEMO_MAGIC) + " ";
  if (first.substr(0, magic.size()) != magic) return "not a Karmu demo";
  if (first.back() == '\r') return "damaged (its lines end in CR LF, as a copy in text mode makes them)";
  const std::string_view version = first.substr(magic.size());
  if (version.empty() || version.find_first_not_of("0123456789") != std::string_view::npos) {
    return "not a Karmu demo";
  }
  int format = 0;
  for (int v = DEMO_FORMAT_OLDEST; v <= DEMO_FORMAT_VERSION; ++v) {
    if (version == std::to_string(v)) format = v;
  }
  if (format == 0) {
    return "a demo of format version " + std::string(version) + "; this karmu plays versions " +
           std::to_string(DEMO_FORMAT_OLDEST) + " to " + std::to_string(DEMO_FORMAT_VERSION);
  }
  if (all.empty() || all.back() != '\n') return "truncated (it does not end with its checksum line)";
  const size_t sumAt = all.rfind('\n', all.size() - 2) + 1;
  const std::string_view sum = all.substr(sumAt, all.size() - 1 - sumAt);
  const std::string_view body = all.substr(0, sumAt);
  if (sumAt == 0 || sum.substr(0, 4) != "sum ") return "truncated (it does not end with its checksum line)";
  Lines lines(body);
  uint64_t count = 0, print = 0;
  try {
    Lines sumLine(sum);
    const auto w = sumLine.take("sum", 3);
    count = number<uint64_t>(sumLine, w[1]);
    print = hex_number<uint64_t>(sumLine, w[2], 16);
  } catch (const Damaged&) {
    return "damaged (its checksum line cannot be read)";
  }
  try {
    if (count != lines.count()) {
      return "damaged (its checksum line counts " + std::to_string(count) + " lines before it, there are " +
             std::to_string(lines.count()) + ")";
    }
    if (print != fnv1a(body.data(), body.size())) return "damaged (its checksum does not match its content)";
    read_body(lines, demo);
    demo.format = format;
  } catch (const Damaged& d) {
    demo = Demo{};
    return d.reason;
  }
  std::string refused;
  if (demo.program != program) refused = "recorded by karmu " + demo.program + "; this is karmu " + program;
  if (refused.empty() && !demo.ownGenerator) {
    refused = "recorded with another random generator than the program's own, which no replay has";
  }
  if (!refused.empty()) demo = Demo{};
  return refused;
}

}  // namespace

std::string parse_demo(const std::string& text, const std::string& program, Demo& demo) {
  demo = Demo{};
  // The reason may quote the demo's own bytes: none reaches a terminal as a control.
  return printable(refusal(text, program, demo));
}

}  // namespace pc

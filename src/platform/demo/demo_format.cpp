// Writing the demo as text: one item a line, words separated by single spaces, the last line a
// checksum (demo_text.cpp reads it back).
#include <cinttypes>
#include <cstdio>

#include "platform/demo/demo.h"

namespace pc {

namespace {

// Printable ASCII stays as it is (spaces too); `mark` and every other byte become `lead` and two
// hex digits from `digits`.
std::string hex_escaped(const std::string& bytes, char mark, const char* lead, const char* digits) {
  std::string out;
  // Read as unsigned char, since a plain char may be negative above 0x7F and its shift would index
  // before the start of `digits`.
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c <= 0x7E && c != mark) {
      out += static_cast<char>(c);
    } else {
      out += lead;
      // The high half goes first: with the demo's own escape a newline, byte 0x0A, becomes "%0A".
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

// The demo's own escape: '%' and every byte that is not printable ASCII as %XX.
std::string escape(const std::string& bytes) { return hex_escaped(bytes, '%', "%", "0123456789ABCDEF"); }

// `digits` is a least width, filled with zeros, and never cuts a value: hex(5, 2) gives "05" and
// hex(0x1e, 1) gives "1e". A 64-bit value needs at most 16 digits, so the buffer holds any width
// asked for here.
std::string hex(uint64_t v, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*" PRIx64, digits, v);
  return text;
}

// A mouse input at clock 120 in a wait reads "mouse 120 w 10 20 1", then the generator's state and
// the screen's print. The reader works out the number of words from the kind, so the two must
// change together.
std::string input_line(const DemoInput& in) {
  std::string line = std::string(input_kind_word(in.kind)) + " " + std::to_string(in.time) + (in.atCall ? " c" : " w");
  if (in.kind == DemoInput::MOUSE) {
    line += " " + std::to_string(in.x) + " " + std::to_string(in.y) + " " + std::to_string(in.buttons);
  } else if (in.kind != DemoInput::CLOSE) {
    // The reader wants exactly two digits for a scancode, but takes one to four for a pressed or
    // released key.
    line += " " + hex(in.key, in.kind == DemoInput::SCANCODE ? 2 : 1);
  }
  return line + " " + hex(in.rand, 8) + " " + hex(in.screen, 16);
}

void file_lines(std::string& text, const char* when, const std::vector<PlayerFile>& files) {
  for (const PlayerFile& f : files) {
    if (f.present) {
      // The content stands last because its spaces are kept and the reader takes the rest of the
      // line as one word. Its newlines are escaped, so a file stays on one line.
      text += std::string(when) + "-file " + f.name + " " + escape(f.content) + "\n";
    } else {
      text += std::string(when) + "-nofile " + f.name + "\n";
    }
  }
}

}  // namespace

const char* input_kind_word(DemoInput::Kind kind) {
  switch (kind) {
    case DemoInput::MOUSE: return "mouse";
    case DemoInput::PRESS: return "press";
    case DemoInput::RELEASE: return "release";
    case DemoInput::SCANCODE: return "scancode";
    case DemoInput::CLOSE: return "close";
  }
  return "?";
}

// The reader takes the items in this very order, so moving one makes the text unreadable to it.
std::string format_demo(const Demo& demo) {
  std::string text = std::string(DEMO_MAGIC) + " " + std::to_string(demo.format) + "\n";
  text += "program " + demo.program + "\n";
  text += "start-time " + std::to_string(demo.startTime) + "\n";
  text += "call-cost " + std::to_string(demo.callCost) + "\n";
  text += demo.ownGenerator ? "random program\n" : "random other\n";
  for (const std::string& o : demo.options) text += "option " + escape(o) + "\n";
  for (const std::string& a : demo.args) text += "arg " + escape(a) + "\n";
  for (const DataPrint& p : demo.data) {
    // A missing file gets two dashes, which keeps the line at the four words the reader asks for.
    text += "data " + p.name + (p.present ? " " + std::to_string(p.size) + " " + hex(p.print, 16) : " - -") + "\n";
  }
  file_lines(text, "start", demo.files);
  for (const DemoInput& in : demo.inputs) text += input_line(in) + "\n";
  const DemoEnd& end = demo.end;
  text += "end " + std::to_string(end.time) + " " + std::to_string(end.status) + " " + hex(end.rand, 8) + " " +
          hex(end.screen, 16) + " " + hex(end.console, 16) + "\n";
  for (const std::string& f : end.figures) text += "figure " + escape(f) + "\n";
  file_lines(text, "end", end.files);
  // Both the count and the checksum cover the text up to and including its last newline, but not
  // the sum line itself.
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return text + "sum " + std::to_string(lines) + " " + hex(fnv1a(text.data(), text.size()), 16) + "\n";
}

std::string printable(const std::string& text) { return hex_escaped(text, '\\', "\\x", "0123456789abcdef"); }

}  // namespace pc

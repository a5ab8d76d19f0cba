/*
 * Streams JSON text as the calls come, taking commas, line breaks and two-space indents from a
 * stack with one flag per open bracket. Keys, values and opening brackets all pass through
 * before_value, which separates them from what came before. The calls must come in valid order: a
 * key before each member's value, and an end for each begin.
 */
#include "par/json_writer.h"

#include <cmath>
#include <cstdio>

namespace par {

void JsonWriter::new_line() {
  out_ << '\n';
  for (size_t i = 0; i < empty_.size(); ++i) out_ << "  ";
}

void JsonWriter::before_value() {
  // A value right after its key stays on the key's line, so the flag is used up and neither comma
  // nor line break is written.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (empty_.empty()) return;
  if (!empty_.back()) out_ << ',';
  empty_.back() = false;
  new_line();
}

void JsonWriter::open(char bracket) {
  before_value();
  out_ << bracket;
  empty_.push_back(true);
}

void JsonWriter::close(char bracket) {
  const bool wasEmpty = empty_.back();
  empty_.pop_back();
  // An empty object or array closes on the same line, as {} or [].
  if (!wasEmpty) new_line();
  out_ << bracket;
  if (empty_.empty()) out_ << '\n';
}

JsonWriter& JsonWriter::begin_object() {
  open('{');
  return *this;
}
JsonWriter& JsonWriter::end_object() {
  close('}');
  return *this;
}
JsonWriter& JsonWriter::begin_array() {
  open('[');
  return *this;
}
JsonWriter& JsonWriter::end_array() {
  close(']');
  return *this;
}

JsonWriter& JsonWriter::key(const std::string& name) {
  before_value();
  write_string(name);
  out_ << ": ";
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(double v) {
  before_value();
  // JSON has no NaN or infinity.
  if (!std::isfinite(v)) {
    out_ << "null";
    return *this;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.12g", v);
  out_ << text;
  return *this;
}

JsonWriter& JsonWriter::value(int64_t v) {
  before_value();
  out_ << v;
  return *this;
}

JsonWriter& JsonWriter::value(bool v) {
  before_value();
  out_ << (v ? "true" : "false");
  return *this;
}

JsonWriter& JsonWriter::value(const std::string& v) {
  before_value();
  write_string(v);
  return *this;
}

void JsonWriter::write_string(const std::string& v) {
  out_ << '"';
  for (const char c : v) {
    if (c == '"' || c == '\\') {
      out_ << '\\' << c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out_ << esc;
    } else {
      out_ << c;
    }
  }
  out_ << '"';
}

}  // namespace par

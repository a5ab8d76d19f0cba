// A small reader of the JSON that karmu_par writes: every value under its path, such as
// "exact[4].rtp" or "machine.strips[0][3]", as text (numbers as written, strings with quotes).
#pragma once

#include <cctype>
#include <map>
#include <stdexcept>
#include <string>

namespace partest {

// Walks the text once by recursive descent: flatten() starts value() with an empty path, and
// value() calls itself for members and elements with the path extended, storing strings and bare
// words. The methods share the cursor at_, which only moves forward, so an object serves a single
// flatten() call. Empty objects and arrays leave no entry, and a repeated path keeps its last
// value.
class JsonFlattener {
 public:
  explicit JsonFlattener(const std::string& text) : t_(text) {}
  std::map<std::string, std::string> flatten() {
    std::map<std::string, std::string> out;
    value("", out);
    space();
    if (at_ != t_.size()) fail("text after the end");
    return out;
  }

 private:
  void fail(const char* what) const { throw std::runtime_error(std::string("JSON: ") + what + " at " + std::to_string(at_)); }
  void space() {
    while (at_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[at_]))) ++at_;
  }
  char peek() {
    space();
    if (at_ >= t_.size()) fail("unexpected end");
    return t_[at_];
  }
  void expect(char c) {
    if (peek() != c) fail("unexpected character");
    ++at_;
  }
  std::string string_token() {
    expect('"');
    // expect() has already passed the opening quote; one step back keeps it in the token.
    const size_t start = at_ - 1;
    while (at_ < t_.size() && t_[at_] != '"') at_ += t_[at_] == '\\' ? 2 : 1;
    // An escape moves two characters and can overshoot the end, hence >= and not ==.
    if (at_ >= t_.size()) fail("unended string");
    ++at_;
    return t_.substr(start, at_ - start);
  }
  void value(const std::string& path, std::map<std::string, std::string>& out) {
    const char c = peek();
    if (c == '{') {
      ++at_;
      if (peek() == '}') {
        ++at_;
        return;
      }
      do {
        const std::string key = string_token();
        expect(':');
        // Key "b" under path a gives a.b, without its quotes and with escapes left as written; at
        // the root no dot is added.
        value(path.empty() ? key.substr(1, key.size() - 2) : path + "." + key.substr(1, key.size() - 2), out);
      } while (peek() == ',' && ++at_);
      expect('}');
    } else if (c == '[') {
      ++at_;
      if (peek() == ']') {
        ++at_;
        return;
      }
      int index = 0;
      do {
        value(path + "[" + std::to_string(index++) + "]", out);
      } while (peek() == ',' && ++at_);
      expect(']');
    } else if (c == '"') {
      out[path] = string_token();
    } else {
      // Numbers, true, false and null are taken up to the first other character, with their
      // spelling unchecked.
      const size_t start = at_;
      while (at_ < t_.size() && (std::isalnum(static_cast<unsigned char>(t_[at_])) || t_[at_] == '-' ||
                                 t_[at_] == '+' || t_[at_] == '.'))
        ++at_;
      if (at_ == start) fail("no value");
      out[path] = t_.substr(start, at_ - start);
    }
  }
  // Held by reference, so the text must outlive the reader.
  const std::string& t_;
  size_t at_ = 0;
};

}  // namespace partest

// A small writer of JSON text: objects, arrays, numbers, strings and truth values, indented.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace par {

class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out) {}
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  // The name of the next member of the object being written.
  JsonWriter& key(const std::string& name);
  JsonWriter& value(double v);
  JsonWriter& value(int64_t v);
  JsonWriter& value(int v) { return value(static_cast<int64_t>(v)); }
  JsonWriter& value(bool v);
  JsonWriter& value(const std::string& v);
  JsonWriter& value(const char* v) { return value(std::string(v)); }
  template <typename T>
  JsonWriter& field(const std::string& name, const T& v) {
    return key(name).value(v);
  }

 private:
  void before_value();
  void open(char bracket);
  void close(char bracket);
  void new_line();
  void write_string(const std::string& v);
  std::ostream& out_;
  std::vector<bool> empty_;  // per open bracket: nothing written in it yet
  bool afterKey_ = false;
};

}  // namespace par

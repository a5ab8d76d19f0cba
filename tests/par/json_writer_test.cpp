// The JSON text of the sheet's writer.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "par/json_writer.h"

namespace {

// Writes one chained document and compares its whole text, which pins indents, commas, escapes,
// empty containers and the final newline together.
TEST(JsonWriter, NestedValuesWithCommasAndEscapes) {
  std::ostringstream out;
  par::JsonWriter j(out);
  j.begin_object().field("name", "a \"b\"\n").field("n", 3).field("x", 0.5).field("ok", true);
  j.key("list").begin_array().value(1).begin_object().end_object().end_array();
  // JSON has no number for NaN, so null is expected.
  j.field("none", std::nan("")).key("empty").begin_array().end_array().end_object();
  EXPECT_EQ(out.str(),
            "{\n  \"name\": \"a \\\"b\\\"\\u000a\",\n  \"n\": 3,\n  \"x\": 0.5,\n  \"ok\": true,\n  \"list\": [\n"
            "    1,\n    {}\n  ],\n  \"none\": null,\n  \"empty\": []\n}\n");
}

}  // namespace

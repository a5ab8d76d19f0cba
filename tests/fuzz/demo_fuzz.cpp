// libFuzzer target: the demo reader on any text.
//
// Each input is read twice: as it is (mostly refused by its checksum line), and as the body of a
// demo with its checksum line made for it, so that the fields themselves are reached. Besides the
// sanitizers' checks, every refusal must be one printable line, and every demo taken must keep to
// the ranges of a real recording and read back the same once written again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/demo/demo.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "demo_fuzz: %s\n", what);
  std::abort();
}

std::string signed_body(const std::string& body) {
  size_t lines = 0;
  for (char c : body) lines += c == '\n';
  char sum[64];
  std::snprintf(sum, sizeof sum, "sum %zu %016llx\n", lines,
                static_cast<unsigned long long>(pc::fnv1a(body.data(), body.size())));
  return body + sum;
}

void read_once(const std::string& text) {
  pc::Demo demo;
  const std::string reason = pc::parse_demo(text, pc::program_version(), demo);
  for (unsigned char c : reason) check(c >= 0x20 && c <= 0x7E, "a refusal with a byte that is not printable");
  if (!reason.empty()) return;
  check(demo.callCost >= 1 && demo.callCost <= 100, "a call cost outside 1..100 taken");
  check(demo.end.time <= static_cast<pc::Clocks>(pc::PIT_HZ) * 3600 * 12, "an end after twelve hours taken");
  for (const pc::DemoInput& in : demo.inputs) check(in.time <= demo.end.time, "an input after the end taken");
  check(demo.args.size() <= 64 && demo.options.size() <= 64, "more than 64 arguments or options taken");
  check(demo.format >= pc::DEMO_FORMAT_OLDEST && demo.format <= pc::DEMO_FORMAT_VERSION, "an unknown format version taken");
  const std::string again = pc::format_demo(demo);
  pc::Demo back;
  check(pc::parse_demo(again, pc::program_version(), back).empty(), "a demo taken that does not read back");
  check(pc::format_demo(back) == again, "a demo that reads back otherwise");
  check(back.format == demo.format, "a demo that reads back in another format version");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  read_once(text);
  read_once(signed_body(text));
  return 0;
}

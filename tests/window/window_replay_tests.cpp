// The window paces virtual time and leaks none of the host's time into the run: a program that
// prints how its time passed gives, for the input the window delivered, the same text as on the
// headless host given that input at the same virtual moments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paced_program.h"
#include "platform/headless_host.h"
#include "window_harness.h"

namespace {

using Delivery = pc::InputQueue::Delivery;

// The program's text on the headless host, with `log` as its input timeline.
std::string headless_run(const std::vector<Delivery>& log) {
  pc::HeadlessHost m;
  for (const Delivery& d : log) {
    m.at(d.at, [d](pc::HeadlessHost& h) {
      switch (d.kind) {
        case Delivery::MOUSE: h.pc().input_mouse(d.x, d.y, d.buttons); break;
        case Delivery::KEY_DOWN: h.pc().input_key_press(d.key); break;
        case Delivery::KEY_UP: h.pc().input_key_release(d.key); break;
        case Delivery::CLOSE: h.pc().request_close(); break;
      }
    });
  }
  EXPECT_EQ(m.run_program(paced_program_main, {}), 0);
  return m.pc().runtime().console_output();
}

TEST(PacedTime, TheWindowRunsTheProgramAsTheHeadlessHostDoes) {
  Demo demo(Launch{WINDOW_PACED, {}, "dummy", {}, {}});
  ASSERT_TRUE(demo.wait_for("ready at")) << demo.output() << demo.errors();
  ASSERT_TRUE(demo.find_window());
  demo.xdo("mousemove --window " + demo.window() + " 30 40");
  demo.xdo("mousemove --window " + demo.window() + " 300 200");
  ASSERT_TRUE(demo.wait_for("mouse 200 55 0")) << demo.output();
  demo.xdo("click 1");
  demo.key("a");
  ASSERT_TRUE(demo.wait_for("key 97")) << demo.output();
  // Input during a delay reaches the program at its moment in the delay.
  demo.key("w");
  demo.xdo("click 1");
  ASSERT_TRUE(demo.wait_for("waited")) << demo.output();
  // Esc during a fast timer handler, which reads it from port 60h between its interrupts.
  demo.key("m");
  ASSERT_TRUE(demo.wait_for("fast start")) << demo.output();
  demo.key("Escape");
  ASSERT_EQ(demo.wait_exit(), 0) << demo.errors();

  const std::string window = demo.output();
  const std::vector<Delivery> log = input_log_from_text(demo.folder().read("input.log"));
  ASSERT_GE(log.size(), 8u) << demo.folder().read("input.log");
  EXPECT_NE(window.find("mouse 200 55 1"), std::string::npos) << window;
  EXPECT_NE(window.find("esc 1"), std::string::npos) << window;
  EXPECT_NE(window.find("bye at"), std::string::npos) << window;
  EXPECT_EQ(headless_run(log), window);
}

}  // namespace

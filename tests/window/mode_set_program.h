// A program for the window host that only sets mode 13h, which opens the window: where no
// window can be had, the host ends it before it prints. Run with what it printed caught.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/pc.h"
#include "platform/sdl/window_host.h"

inline int mode_set_program(int, char**) {
  pc::regsIn.ax = 0x13;
  pc::int86(0x10, &pc::regsIn, &pc::regsOut);
  pc::printf("not reached\n");
  return 0;
}

struct ModeSetRun {
  int status = 0;
  std::string out, err;
  bool windowOpen = false;  // at the end
};

// The program on a window host of its own.
inline ModeSetRun run_mode_set_program() {
  pc::WindowHost m;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  ModeSetRun run;
  run.status = m.run_program(mode_set_program, {});
  run.out = testing::internal::GetCapturedStdout();
  run.err = testing::internal::GetCapturedStderr();
  run.windowOpen = m.window_open();
  return run;
}

// F12's pictures: the 320 x 200 screen as a PNG file, and, where asked for, a copy at 4:3 scaled
// crisply to the size the window shows it at. The folder is made when it is missing.
#pragma once

#include <filesystem>
#include <string>

#include "platform/realtime/layout.h"

namespace pc {

class Vga;

struct Screenshot {
  std::filesystem::path file;    // the 320 x 200 picture
  std::filesystem::path copy;    // the 4:3 copy; empty: none asked for
  std::string error;             // why it was not saved; empty: saved
};

// Saves the screen in `folder` as "karmu-DATE-TIME.png"; with a `fourByThree` size (w, h above
// 0), its copy beside it as "karmu-DATE-TIME-4x3.png".
Screenshot save_screenshot(const Vga& vga, const std::filesystem::path& folder, const ScreenRect& fourByThree);

}  // namespace pc

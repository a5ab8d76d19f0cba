#include "platform/sdl/x11_display.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace pc {

namespace {

// A device node through which a graphics card renders (DRM, or NVIDIA's own driver).
bool graphics_device_present() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
  }
  return std::filesystem::exists("/dev/nvidia0", ec);
}

#if defined(SDL_VIDEO_DRIVER_X11)
// An X server renders on a card for its clients through DRI2, DRI3 or NVIDIA's GLX.
bool x11_direct_rendering(Display* display) {
  int opcode = 0, event = 0, error = 0;
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    if (XQueryExtension(display, extension, &opcode, &event, &error)) return true;
  }
  return false;
}
#endif

}  // namespace

bool graphics_card_available(SDL_Window* window) {
  const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  if (software && *software && std::strcmp(software, "0") != 0) return false;
  if (!graphics_device_present()) return false;
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    return x11_direct_rendering(info.info.x11.display);
  }
#else
  (void)window;
#endif
  return true;
}

}  // namespace pc

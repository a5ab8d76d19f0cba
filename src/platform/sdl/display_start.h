// Starting SDL's video on the display the environment names (DISPLAY, WAYLAND_DISPLAY, or the
// driver SDL_VIDEODRIVER asks for), and telling a display from SDL's drivers that show nothing.
#pragma once

namespace pc {

// Starts SDL's video subsystem, held to the named display's driver and tried again for a while
// when the display refuses; false, with the reasons said on standard error in one line, when it
// cannot start.
bool start_video();

// True for no driver, and for SDL's drivers that show nothing (offscreen, dummy, evdev) unless
// SDL_VIDEODRIVER asks for that one by name.
bool shows_nothing(const char* driver);

}  // namespace pc

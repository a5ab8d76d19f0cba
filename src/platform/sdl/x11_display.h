// What the window machine asks of the X display itself, past SDL: whether the display can draw
// on a graphics card at all. Without an X display (Wayland, other drivers) the answers come from
// the host's device nodes alone.
#pragma once

struct SDL_Window;

namespace pc {

// False when only software rendering can run for this window: no graphics device on the host, a
// display server without direct rendering (Xvfb, most VNC servers), or software OpenGL asked for
// (LIBGL_ALWAYS_SOFTWARE). Then no OpenGL renderer is worth creating.
bool graphics_card_available(SDL_Window* window);

}  // namespace pc

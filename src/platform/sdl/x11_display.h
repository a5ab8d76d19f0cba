// What the window host asks of the X display itself, past SDL: whether the display can draw
// on a graphics card at all, and what becomes of its errors.
//
// Xlib ends the process on any error report and on a lost connection, which would lose the run.
// Instead, error reports are ignored (requests on a window that is going away), and a lost
// connection, or the window destroyed from outside, marks the display as lost: the window host
// then takes that as the player's close request and never touches the display again. Without an
// X display (Wayland, other drivers) these are no-ops and the answers come from the host alone.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;
struct SDL_SysWMmsg;

namespace pc {

// False when only software rendering can run for this window: no graphics device on the host, a
// display server without direct rendering (Xvfb, most VNC servers), or software OpenGL asked for
// (LIBGL_ALWAYS_SOFTWARE). Then no OpenGL renderer is worth creating.
bool graphics_card_available(SDL_Window* window);

// A window manager looks after the window's display (one that says so, as EWMH asks); true
// where the window is not on an X display.
bool x11_window_manager_present(SDL_Window* window);

// Why the X display that DISPLAY names cannot be opened now: its name, and the X server's refusal
// or the connection's error; empty when it opens. Nothing is printed.
std::string x11_open_failure();

// Xlib's error handlers for the whole process; before SDL opens its display, so that SDL keeps
// them as the handlers to go back to.
void guard_x11_errors();
// The window's connection: losing it marks the display lost instead of ending the process; the
// window's destruction from outside is reported as an event (x11_destroys_window).
void guard_x11_display(SDL_Window* window);
// The window is about to be closed by the host itself: its destruction is no loss.
void unguard_x11_display();
// The window-manager event says that `window` was destroyed.
bool x11_destroys_window(const SDL_SysWMmsg* msg, SDL_Window* window);
// The connection was lost, or the window destroyed (and why, for the player).
bool x11_display_lost();
std::string x11_loss_reason();

// Waits up to `ns` nanoseconds for the guarded window's display to have events: 1 when it has
// (queued already, something to read on its connection, or put into SDL's queue by another
// thread), 0 when the time passed, -1 when there is no X display to wait on (not guarded, lost,
// another driver): then SDL is to wait.
int x11_wait_for_events(uint64_t ns);

}  // namespace pc

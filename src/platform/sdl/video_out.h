// The picture in the window: opening the window with the renderer that suits the host, and
// showing the frame buffer through the DAC at 4:3, crisp, at most as often as the VGA refreshed.
//
// A changed picture (frame buffer, DAC, a redraw the window asked for) is shown at most 70 times
// a second. The DAC counts its changes; the frame buffer, which the program writes straight into,
// is compared with what was shown only after the program has run (may_have_changed) and at most
// once a frame, never while the program sits in a wait or an idle poll. Where only the CPU draws,
// the enlargement is done here (CrispScaler), straight into the window's own pixels (or, where
// their format is another, through SDL's plain software renderer); on a graphics card it is two
// steps on the card.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/clocks.h"
#include "platform/realtime/layout.h"
#include "platform/realtime/shown_picture.h"
#include "platform/sdl/crisp_scaler.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_SysWMmsg;

namespace pc {

class Vga;

class VideoOut {
 public:
  VideoOut() = default;
  ~VideoOut() { close(); }
  VideoOut(const VideoOut&) = delete;
  VideoOut& operator=(const VideoOut&) = delete;

  // How the window opens: its size (0: 960 x 720, the picture 3 times enlarged at 4:3), or the
  // whole screen.
  struct Shape {
    int width = 0, height = 0;
    bool fullscreen = false;
  };
  // Starts SDL's video and opens the window. False (with one line on standard error) when there
  // is no display or no window could be made.
  bool open(const Shape& shape);
  // Closes the window and SDL's video.
  void close();
  bool is_open() const { return window_ != nullptr; }
  // The window's title, now and when it opens again.
  void set_title(const std::string& title);
  // The display was lost (its connection, or the window destroyed from outside): the window is
  // given up without a word to the display, and not opened again.
  bool lost();
  // The window-manager event says that the window was destroyed.
  bool destroys_window(const SDL_SysWMmsg* msg);
  // SDL's video was started at least once (SDL_Quit is then due at the end).
  bool started() const { return started_; }
  SDL_Window* window() const { return window_; }

  // The picture's place in the window, in window coordinates (for the mouse).
  ScreenRect picture_area() const;
  // The host's pointer shows only over the bars, the driver's own on the picture.
  void show_host_pointer(bool shown);
  void toggle_fullscreen();
  // The window covers the whole screen (by the window manager, or laid over it where there is none).
  bool fullscreen() const;
  // The window needs drawing again (exposed, resized, restored).
  void redraw() {
    redraw_ = true;
    wholeDrawDue_ = true;
  }

  // The program ran, or input reached the mouse driver: the frame buffer may have changed.
  void may_have_changed() { picture_.may_have_changed(); }
  // Host time, in timer clocks, until a changed picture may be shown or the frame buffer is to be
  // looked at (0: now); NEVER when nothing changed.
  Clocks frame_wait(const Vga& vga);
  // The program sits in an idle poll and the host is about to sleep for `wait`: what it drew is
  // as it will stay, so the frame buffer is looked at now instead of after a wake of its own: once
  // after each run of the program, and only before a sleep of a frame or more.
  void look_before_idle_sleep(const Vga& vga, Clocks wait);
  // Where the program stands when the picture is looked at: RUNNING between its waits, where what
  // it draws may be half done (a palette half written), or WAITING (a wait, an idle poll). While
  // it runs, a changed picture is shown only when it has not waited for a frame's time: a program
  // that waits shows its pictures as they stand at its waits, once each.
  enum class Moment : uint8_t { RUNNING, WAITING };
  // Shows the picture when it changed and a frame is due.
  void present_if_due(const Vga& vga, Moment moment);
  uint64_t frames_presented() const { return framesPresented_; }

 private:
  using HostClock = std::chrono::steady_clock;

  // A redraw the window asked for goes to the picture.
  void pass_on_redraw();
  // A window to draw in: a renderer, or the window's own pixels.
  bool drawing() const { return renderer_ != nullptr || onSurface_; }
  void draw_frame(const std::vector<uint32_t>& frame);
  // The frame enlarged straight into the window's own pixels, and shown.
  void draw_on_surface(const std::vector<uint32_t>& frame);
  // The frame as a texture of the final size, enlarged here; null when that fails.
  SDL_Texture* scaled_on_cpu(const std::vector<uint32_t>& frame, const ScreenRect& pic, IntegerScale whole);
  // The frame enlarged on the card: whole pixels first, then smoothly to the final size.
  SDL_Texture* scaled_on_card(const std::vector<uint32_t>& frame, IntegerScale whole);

  void set_fullscreen(bool on);
  // Forgets the window and everything drawn into it, without calling SDL.
  void abandon();

  bool started_ = false;
  bool lost_ = false;
  SDL_Window* window_ = nullptr;
  std::string title_ = "Karmu";
  bool managed_ = true;    // a window manager looks after the window
  bool covering_ = false;  // without one: the window is laid over the screen
  struct {
    int x = 0, y = 0, w = 0, h = 0;
  } windowed_;  // its place before that
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* source_ = nullptr;  // 320 x 200
  SDL_Texture* crisp_ = nullptr;   // whole-pixel enlargement (on the card)
  int crispW_ = 0, crispH_ = 0;
  // Without a graphics card the enlargement is done here: into the window's own pixels (no
  // renderer then), else into a texture of the final size.
  bool cpuScale_ = false;
  bool onSurface_ = false;
  // What the window's own pixels hold: the enlargement of the last picture taken into that
  // surface of that size.
  struct {
    const void* surface = nullptr;
    int w = 0, h = 0;
  } drawn_;
  bool wholeDrawDue_ = true;  // the window's pixels are to be drawn whole
  CrispScaler scaler_;
  SDL_Texture* final_ = nullptr;
  int maxTextureW_ = 0, maxTextureH_ = 0;
  bool redraw_ = false;  // the window asked to be drawn again
  bool hostPointerShown_ = true;
  ShownPicture picture_{ShownPicture::Layout::ARGB};
  uint64_t framesPresented_ = 0;
  HostClock::time_point lastWaiting_{};  // the picture was last looked at while the program waited
};

}  // namespace pc

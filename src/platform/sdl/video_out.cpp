#include "platform/sdl/video_out.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/pc.h"
#include "platform/pc/vga.h"
#include "platform/realtime/pacer.h"
#include "platform/sdl/display_start.h"
#include "platform/sdl/window_icon.h"
#include "platform/sdl/x11_display.h"

namespace pc {

namespace {

constexpr int WINDOW_W = 960;
constexpr int WINDOW_H = 720;

// A renderer that draws with the CPU, or through an OpenGL that does (llvmpipe and the like):
// then the picture is enlarged here and shown through SDL's plain software renderer, which costs
// a fraction of what drawing it through a software OpenGL does.
bool draws_on_cpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if (info.flags & SDL_RENDERER_SOFTWARE) return true;
  const std::string name = info.name ? info.name : "";
  if (name != "opengl" && name != "opengles2") return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!getString) return false;
  const unsigned char* glRenderer = getString(0x1F01);  // GL_RENDERER
  if (!glRenderer) return false;
  std::string text = reinterpret_cast<const char*>(glRenderer);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.find("llvmpipe") != std::string::npos || text.find("softpipe") != std::string::npos ||
         text.find("software") != std::string::npos || text.find("swrast") != std::string::npos;
}

// The window's own pixels take the picture as the scaler makes it: 32 bits, XRGB.
bool surface_takes_xrgb(SDL_Window* window) {
  const SDL_Surface* surface = SDL_GetWindowSurface(window);
  const SDL_PixelFormat* f = surface ? surface->format : nullptr;
  return f && f->BytesPerPixel == 4 && f->Rmask == 0xFF0000u && f->Gmask == 0xFF00u && f->Bmask == 0xFFu;
}

// The renderer for the window, and whether the CPU draws through it (`onCpu`). Where only the CPU
// draws, the picture is enlarged straight into the window's own pixels (`onSurface`, and no
// renderer) where their format allows, else shown through SDL's plain software renderer.
SDL_Renderer* make_renderer(SDL_Window* window, bool& onCpu, bool& onSurface) {
  onCpu = true;
  onSurface = false;
  // Only the CPU can draw here: no OpenGL that the CPU would draw (and whose libraries would stay
  // loaded) is tried.
  if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) || graphics_card_available(window)) {
    SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
    if (!r) r = SDL_CreateRenderer(window, -1, 0);
    onCpu = r && draws_on_cpu(r);
    if (!onCpu) return r;
    SDL_DestroyRenderer(r);
  }
  onSurface = surface_takes_xrgb(window);
  return onSurface ? nullptr : SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

}  // namespace

void VideoOut::set_title(const std::string& title) {
  title_ = title;
  if (window_) SDL_SetWindowTitle(window_, title_.c_str());
}

bool VideoOut::open(const Shape& shape) {
  if (!started_) {
    // The program's own handlers answer Ctrl+C and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // SDL's software renderer then shows its pictures through the display's own shared memory
    // rather than through an OpenGL context (which, drawn by the CPU, costs ten times as much).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  if (lost_) return false;
  if (!start_video()) return false;
  started_ = true;
  if (shows_nothing(SDL_GetCurrentVideoDriver())) {
    std::fprintf(stderr, "karmu: no display to open the window on (is DISPLAY or WAYLAND_DISPLAY set?)\n");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  const int w = shape.width > 0 ? shape.width : WINDOW_W, h = shape.height > 0 ? shape.height : WINDOW_H;
  // For the whole screen, the window is shown once it is made so (by SDL, or here).
  window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                             SDL_WINDOW_RESIZABLE | (shape.fullscreen ? SDL_WINDOW_HIDDEN : 0));
  if (window_) {
    guard_x11_display(window_);
    const WindowIcon icon = window_icon();
    if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(icon.rgba), icon.size, icon.size,
                                                                  32, icon.size * 4, SDL_PIXELFORMAT_RGBA32)) {
      SDL_SetWindowIcon(window_, surface);
      SDL_FreeSurface(surface);
    }
    managed_ = x11_window_manager_present(window_);
    covering_ = false;
    if (shape.fullscreen) {
      set_fullscreen(true);
      SDL_ShowWindow(window_);
    }
    renderer_ = make_renderer(window_, cpuScale_, onSurface_);
  }
  if (renderer_) {
    source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
  }
  if (!source_ && !onSurface_) {
    std::fprintf(stderr, "karmu: cannot open the window (%s)\n", SDL_GetError());
    close();
    return false;
  }
  if (source_) {
    SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
    // The picture is opaque: copied, never blended.
    SDL_SetTextureBlendMode(source_, SDL_BLENDMODE_NONE);
  }
  maxTextureW_ = maxTextureH_ = 0;
  SDL_RendererInfo info{};
  if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0) {
    maxTextureW_ = info.max_texture_width;
    maxTextureH_ = info.max_texture_height;
  }
  SDL_SetWindowMinimumSize(window_, 320, 240);
  hostPointerShown_ = true;
  redraw_ = false;
  wholeDrawDue_ = true;
  picture_.start_over(HostClock::now());
  return true;
}

void VideoOut::close() {
  if (lost()) return;
  if (window_) unguard_x11_display();
  if (final_) SDL_DestroyTexture(final_);
  if (crisp_) SDL_DestroyTexture(crisp_);
  if (source_) SDL_DestroyTexture(source_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  final_ = crisp_ = source_ = nullptr;
  crispW_ = crispH_ = 0;
  renderer_ = nullptr;
  onSurface_ = false;
  if (window_) {
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

bool VideoOut::lost() {
  if (!lost_ && started_ && x11_display_lost()) {
    lost_ = true;
    abandon();
  }
  return lost_;
}

bool VideoOut::destroys_window(const SDL_SysWMmsg* msg) {
  return window_ && x11_destroys_window(msg, window_) && lost();
}

void VideoOut::abandon() {
  final_ = crisp_ = source_ = nullptr;
  renderer_ = nullptr;
  onSurface_ = false;
  window_ = nullptr;
}

ScreenRect VideoOut::picture_area() const {
  int w = 0, h = 0;
  if (window_) SDL_GetWindowSize(window_, &w, &h);
  return letterbox(w, h);
}

void VideoOut::show_host_pointer(bool shown) {
  if (!window_ || shown == hostPointerShown_) return;
  hostPointerShown_ = shown;
  SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void VideoOut::toggle_fullscreen() {
  if (window_) set_fullscreen(!fullscreen());
}

void VideoOut::set_fullscreen(bool on) {
  redraw();
  if (managed_) {
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    return;
  }
  // Without a window manager nobody answers SDL's request for the whole screen: the window would
  // keep its size while SDL took it for the screen's (and SDL waits a moment for the answer at
  // every request). So the window itself is laid over the screen, and given back its place after.
  if (on == covering_) return;
  if (on) {
    SDL_Rect screen{};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &screen) != 0) return;
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    SDL_SetWindowPosition(window_, screen.x, screen.y);
    SDL_SetWindowSize(window_, screen.w, screen.h);
  } else {
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
  }
  covering_ = on;
}

bool VideoOut::fullscreen() const {
  return window_ && (covering_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0);
}

void VideoOut::pass_on_redraw() {
  if (!redraw_) return;
  redraw_ = false;
  picture_.redraw();
}

void VideoOut::look_before_idle_sleep(const Vga& vga, Clocks wait) {
  if (!drawing()) return;
  pass_on_redraw();
  picture_.look_before_idle_sleep(vga, wait, HostClock::now());
}

Clocks VideoOut::frame_wait(const Vga& vga) {
  if (!drawing()) return NEVER;
  pass_on_redraw();
  return picture_.frame_wait(vga, HostClock::now());
}

void VideoOut::present_if_due(const Vga& vga, Moment moment) {
  if (lost() || !drawing()) return;
  const auto now = HostClock::now();
  if (moment == Moment::WAITING) {
    lastWaiting_ = now;
  } else if (now - lastWaiting_ < ShownPicture::FRAME_TIME) {
    return;
  }
  pass_on_redraw();
  const std::vector<uint32_t>* frame = picture_.take_if_due(vga, now);
  if (frame) draw_frame(*frame);
}

void VideoOut::draw_frame(const std::vector<uint32_t>& frame) {
  if (onSurface_) {
    draw_on_surface(frame);
    return;
  }
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  const ScreenRect pic = letterbox(outW, outH);
  if (pic.w <= 0 || pic.h <= 0) return;
  const SDL_Rect dest{pic.x, pic.y, pic.w, pic.h};
  const IntegerScale whole = crisp_scale(pic, maxTextureW_, maxTextureH_);
  SDL_Texture* shown = cpuScale_ ? scaled_on_cpu(frame, pic, whole) : nullptr;
  if (!shown) shown = scaled_on_card(frame, whole);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, shown, nullptr, &dest);
  SDL_RenderPresent(renderer_);
  ++framesPresented_;
}

void VideoOut::draw_on_surface(const std::vector<uint32_t>& frame) {
  // Taken anew for every frame: SDL makes the window a new one when its size changed.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  const ScreenRect pic = surface ? letterbox(surface->w, surface->h) : ScreenRect{};
  if (pic.w <= 0 || pic.h <= 0) {
    // Not drawn: the picture's changes since the last one drawn are no longer known.
    wholeDrawDue_ = true;
    return;
  }
  // The window's pixels keep what was drawn into them: only the changes are drawn again, unless
  // the window was exposed, resized or made anew.
  const bool whole = wholeDrawDue_ || surface != drawn_.surface || surface->w != drawn_.w || surface->h != drawn_.h;
  scaler_.set_size(pic.w, pic.h, crisp_scale(pic, 0, 0));
  if (whole) {
    // The bars above, below, left and right of the picture.
    const SDL_Rect bars[4] = {{0, 0, surface->w, pic.y},
                              {0, pic.y + pic.h, surface->w, surface->h - pic.y - pic.h},
                              {0, pic.y, pic.x, pic.h},
                              {pic.x + pic.w, pic.y, surface->w - pic.x - pic.w, pic.h}};
    for (const SDL_Rect& bar : bars) {
      if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, 0);
    }
  }
  if (SDL_LockSurface(surface) != 0) {
    wholeDrawDue_ = true;
    return;
  }
  auto* topLeft = static_cast<uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(pic.y) * surface->pitch + pic.x * 4;
  // The changes as the picture was taken: the frame before it is the one drawn last.
  const ScreenRect written = scaler_.scale_runs(frame.data(), whole ? nullptr : picture_.changed_columns(),
                                                reinterpret_cast<uint32_t*>(topLeft), surface->pitch);
  SDL_UnlockSurface(surface);
  drawn_.surface = surface;
  drawn_.w = surface->w;
  drawn_.h = surface->h;
  wholeDrawDue_ = false;
  if (whole) {
    SDL_UpdateWindowSurface(window_);
  } else if (written.w > 0) {
    const SDL_Rect changed{pic.x + written.x, pic.y + written.y, written.w, written.h};
    SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
  }
  ++framesPresented_;
}

SDL_Texture* VideoOut::scaled_on_cpu(const std::vector<uint32_t>& frame, const ScreenRect& pic, IntegerScale whole) {
  if (!final_ || scaler_.width() != pic.w || scaler_.height() != pic.h) {
    if (final_) SDL_DestroyTexture(final_);
    // In the window's own format where that is the same 32-bit layout (XRGB): the renderer then
    // copies the picture without converting it.
    const bool xrgb = SDL_GetWindowPixelFormat(window_) == SDL_PIXELFORMAT_RGB888;
    final_ = SDL_CreateTexture(renderer_, xrgb ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888,
                               SDL_TEXTUREACCESS_STREAMING, pic.w, pic.h);
    if (final_) SDL_SetTextureBlendMode(final_, SDL_BLENDMODE_NONE);
    scaler_.set_size(pic.w, pic.h, whole);
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (!final_ || SDL_LockTexture(final_, nullptr, &pixels, &pitch) != 0) return nullptr;
  scaler_.scale(frame.data(), static_cast<uint32_t*>(pixels), pitch);
  SDL_UnlockTexture(final_);
  return final_;
}

SDL_Texture* VideoOut::scaled_on_card(const std::vector<uint32_t>& frame, IntegerScale whole) {
  SDL_UpdateTexture(source_, nullptr, frame.data(), 320 * 4);
  if (!SDL_RenderTargetSupported(renderer_)) return source_;
  const int w = 320 * whole.x, h = 200 * whole.y;
  if (w != crispW_ || h != crispH_) {
    if (crisp_) SDL_DestroyTexture(crisp_);
    crisp_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    crispW_ = crisp_ ? w : 0;
    crispH_ = crisp_ ? h : 0;
    if (crisp_) SDL_SetTextureScaleMode(crisp_, SDL_ScaleModeLinear);
    if (crisp_) SDL_SetTextureBlendMode(crisp_, SDL_BLENDMODE_NONE);
  }
  if (!crisp_ || SDL_SetRenderTarget(renderer_, crisp_) != 0) return source_;
  SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
  SDL_SetRenderTarget(renderer_, nullptr);
  return crisp_;
}

}  // namespace pc

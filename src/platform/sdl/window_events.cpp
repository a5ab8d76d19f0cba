#include "platform/sdl/window_events.h"

#include <SDL.h>

#include <chrono>
#include <thread>

#include "platform/pc.h"
#include "platform/realtime/control_input.h"
#include "platform/realtime/layout.h"
#include "platform/sdl/keymap.h"
#include "platform/sdl/x11_display.h"

namespace pc {

namespace {

SoundKey sound_key(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_F8:
    case SDL_SCANCODE_MUTE:
    case SDL_SCANCODE_AUDIOMUTE: return SoundKey::MUTE;
    case SDL_SCANCODE_F9:
    case SDL_SCANCODE_VOLUMEDOWN: return SoundKey::QUIETER;
    case SDL_SCANCODE_F10:
    case SDL_SCANCODE_VOLUMEUP: return SoundKey::LOUDER;
    default: return SoundKey::NONE;
  }
}

}  // namespace

bool WindowEvents::pump() {
  lastPump_ = std::chrono::steady_clock::now();
  if (video_.lost() || !video_.is_open()) return false;
  pad_.start();
  bool any = false;
  SDL_Event e;
  while (!video_.lost() && video_.is_open() && SDL_PollEvent(&e)) {
    handle(e);
    any = true;
  }
  read_pad();
  return any;
}

void WindowEvents::read_pad() {
  const auto now = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(now - padReadAt_).count();
  padReadAt_ = now;
  if (!pad_.connected() && !input_.pad_active()) return;
  const GamePad::Reading r = pad_.read();
  input_.pad(on_.arrival(), r.stickX, r.stickY, r.buttons, seconds);
}

int WindowEvents::wait_on_display(uint64_t ns) {
  // A pad is read by SDL's pump, which SDL's own wait then runs every millisecond.
  if (pad_.connected()) return -1;
  // The other sources (pads plugged in, SDL's own upkeep) are asked at most every PUMP_ALL_NS.
  if (std::chrono::steady_clock::now() - lastPump_ >= std::chrono::nanoseconds(PUMP_ALL_NS) && pump()) return 1;
  return x11_wait_for_events(ns);
}

bool WindowEvents::wait(uint64_t ns) {
  if (ns == 0) return false;
  // A pad moving the pointer is read often enough for the pointer to glide.
  if (input_.pad_moving()) ns = std::min<uint64_t>(ns, PAD_READ_NS);
  if (!video_.lost() && video_.is_open() && ns >= 1000000) {
    if (const int woken = wait_on_display(ns); woken >= 0) return woken > 0;
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, static_cast<int>(ns / 1000000))) {
      handle(e);
      return true;
    }
    return false;
  }
  std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
  return false;
}

void WindowEvents::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      on_.close();
      break;
    case SDL_SYSWMEVENT:
      // Destroyed from outside (a window manager, xkill): as if the player had closed it.
      if (video_.destroys_window(e.syswm.msg)) on_.close();
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
          video_.redraw();
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          release_everything();
          break;
        default:
          break;
      }
      break;
    case SDL_MOUSEMOTION:
      mouse(e.motion.x, e.motion.y, buttons_);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int bit = e.button.button == SDL_BUTTON_LEFT    ? MOUSE_LEFT
                      : e.button.button == SDL_BUTTON_RIGHT ? MOUSE_RIGHT
                                                            : 0;
      if (!bit) break;
      const int buttons = e.type == SDL_MOUSEBUTTONDOWN ? (buttons_ | bit) : (buttons_ & ~bit);
      mouse(e.button.x, e.button.y, buttons);
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
      pad_.handle(e);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      key(e);
      break;
    default:
      break;
  }
}

void WindowEvents::key(const SDL_Event& e) {
  const SDL_Scancode sc = e.key.keysym.scancode;
  const bool down = e.type == SDL_KEYDOWN;
  const uint16_t code = pc_scan_code(sc);
  if (down && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT)) {
    // Alt+Enter: full screen and back; the Enter is the window's, not the program's.
    if (!e.key.repeat) video_.toggle_fullscreen();
    keySwallowed_[key_index(code)] = true;
    return;
  }
  if (sc == SDL_SCANCODE_F12 || sc == SDL_SCANCODE_F11) {
    // The screenshot and the video keys are the window's: neither press nor release reaches the
    // program.
    if (down && !e.key.repeat) (sc == SDL_SCANCODE_F12 ? on_.screenshot : on_.capture)();
    return;
  }
  if (const SoundKey sound = sound_key(sc); sound != SoundKey::NONE) {
    // Held down, the volume keys go on; the mute key acts once a press.
    if (down && (!e.key.repeat || sound != SoundKey::MUTE)) on_.sound(sound);
    return;
  }
  if (!code) return;
  if (!down && keySwallowed_[key_index(code)]) {
    keySwallowed_[key_index(code)] = false;
    return;
  }
  player_key(e, code);
}

void WindowEvents::player_key(const SDL_Event& e, uint16_t code) {
  // With Ctrl, Alt or the system key held a key is the program's even where it presses a control.
  const bool shortcut = (e.key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0;
  input_.key(on_.arrival(), code, e.type == SDL_KEYDOWN, shortcut);
}

void WindowEvents::mouse(int wx, int wy, int buttons) {
  int dx = 0, dy = 0;
  const bool onPicture = area_to_driver(video_.picture_area(), wx, wy, dx, dy);
  // The driver draws its own pointer on the picture; the host's shows only on the bars.
  video_.show_host_pointer(!onPicture);
  buttons_ = buttons;
  input_.mouse(on_.arrival(), dx, dy, buttons);
}

void WindowEvents::release_everything() {
  keySwallowed_ = {};
  buttons_ = 0;
  input_.release_everything(on_.arrival());
}

}  // namespace pc

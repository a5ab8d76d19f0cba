// The window's game pads, through SDL's game controller API: pads come and go at any time (hot
// plug); their stick and buttons are read as one pad, the first one's stick and every pad's
// buttons together.
#pragma once

#include <cstdint>
#include <vector>

union SDL_Event;
struct _SDL_GameController;

namespace pc {

class GamePad {
 public:
  GamePad() = default;
  ~GamePad();
  GamePad(const GamePad&) = delete;
  GamePad& operator=(const GamePad&) = delete;

  // Starts SDL's game controller part (once; a failure leaves the window without pads).
  void start();
  // A pad added or removed; true when the event was one of those.
  bool handle(const SDL_Event& e);
  // Any pad is connected.
  bool connected() const { return !pads_.empty(); }
  // The pads' state: the stick (each -1..1) and the buttons as PadButton bits.
  struct Reading {
    double stickX = 0, stickY = 0;
    uint32_t buttons = 0;
  };
  Reading read() const;

 private:
  bool started_ = false;
  std::vector<_SDL_GameController*> pads_;
};

}  // namespace pc

/*
 * Keeps a list of open SDL controllers and folds their state into one reading. start() has to
 * succeed before SDL sends controller events; handle() then opens or closes pads as those events
 * arrive, and read() asks SDL for the current state of each pad in the list.
 */
#include "platform/sdl/game_pad.h"

#include <SDL.h>

#include <algorithm>
#include <array>

#include "platform/realtime/control_map.h"

namespace pc {

namespace {

struct ButtonBit {
  SDL_GameControllerButton button;
  uint32_t bit;
};
// A button left out of this table is never reported by read().
constexpr std::array BUTTONS = std::to_array<ButtonBit>({
    {SDL_CONTROLLER_BUTTON_A, PAD_A},
    {SDL_CONTROLLER_BUTTON_B, PAD_B},
    {SDL_CONTROLLER_BUTTON_X, PAD_X},
    {SDL_CONTROLLER_BUTTON_Y, PAD_Y},
    {SDL_CONTROLLER_BUTTON_BACK, PAD_BACK},
    {SDL_CONTROLLER_BUTTON_START, PAD_START},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PAD_LEFT_SHOULDER},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PAD_RIGHT_SHOULDER},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, PAD_UP},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PAD_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PAD_LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PAD_RIGHT},
});

// SDL's range is lopsided: -32768 / 32767.0 is slightly below -1, so the clamp brings it back to
// -1.
double axis(SDL_GameController* pad, SDL_GameControllerAxis a) {
  return std::clamp(SDL_GameControllerGetAxis(pad, a) / 32767.0, -1.0, 1.0);
}

}  // namespace

GamePad::~GamePad() {
  // Closed before the subsystem quits, which may free the controllers itself.
  for (SDL_GameController* pad : pads_) SDL_GameControllerClose(pad);
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void GamePad::start() {
  if (started_) return;
  // The pads connected already come as added events.
  started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

bool GamePad::handle(const SDL_Event& e) {
  if (e.type == SDL_CONTROLLERDEVICEADDED) {
    // In an added event `which` is a device index, as the open call expects. A pad that fails to
    // open is left out, yet the event counts as handled.
    if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
      if (std::find(pads_.begin(), pads_.end(), pad) == pads_.end()) pads_.push_back(pad);
      else SDL_GameControllerClose(pad);  // opened twice: SDL counts the openings
    }
    return true;
  }
  if (e.type == SDL_CONTROLLERDEVICEREMOVED) {
    // `which` is the removed pad's instance id here.
    const auto gone = std::find_if(pads_.begin(), pads_.end(), [&](SDL_GameController* pad) {
      return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == e.cdevice.which;
    });
    if (gone != pads_.end()) {
      SDL_GameControllerClose(*gone);
      pads_.erase(gone);
    }
    return true;
  }
  return false;
}

GamePad::Reading GamePad::read() const {
  Reading r;
  if (pads_.empty()) return r;
  // Erasing keeps the order, so when the first pad goes, the next oldest supplies the stick.
  r.stickX = axis(pads_.front(), SDL_CONTROLLER_AXIS_LEFTX);
  r.stickY = axis(pads_.front(), SDL_CONTROLLER_AXIS_LEFTY);
  for (SDL_GameController* pad : pads_) {
    for (const ButtonBit& b : BUTTONS) {
      if (SDL_GameControllerGetButton(pad, b.button)) r.buttons |= b.bit;
    }
  }
  return r;
}

}  // namespace pc

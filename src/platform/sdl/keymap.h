// Host keys as the PC keyboard sends them.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>

namespace pc {

// Scan code of set 1 for a host key (by position, as a US keyboard): the make code, an extended
// key as 0xE0nn; 0 for a key the PC keyboard did not have.
uint16_t pc_scan_code(SDL_Scancode key);

}  // namespace pc

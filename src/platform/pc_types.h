// The types the services and the devices behind them share: the register blocks, the interrupt
// vectors, the open file and why a file service failed. Device headers include this, not pc.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// The register block of a software interrupt (INT 10h, INT 33h).
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, cflag = 0, flags = 0;
};

using InterruptHandler = void (*)();
// A vector holds either a handler (vectors 8 and 9) or a far pointer to data (vector 43h: the
// BIOS 8 x 8 graphics font, 256 glyphs of 8 bytes, top row first, bit 7 the leftmost pixel).
struct FarVector {
  InterruptHandler handler = nullptr;
  const uint8_t* data = nullptr;
};

// An open file of the DOS files, and where a seek counts from.
struct File;
constexpr int SEEK_FROM_START = 0;
constexpr int SEEK_FROM_END = 2;

// Why a file service failed.
enum class FileError : uint8_t {
  NONE,
  NOT_FOUND,   // no such file, or no such folder on its way
  NOT_A_FILE,  // a folder, a device, a FIFO or a socket has the name
  LINK,        // a symbolic link where a file is to be written (never written through)
  NO_ACCESS,   // permission denied, a read-only disk
  DISK_FULL,
  OTHER,       // any other error of the host's
};

}  // namespace pc

// Code page 437 text for today's terminals.
#pragma once

#include <cstddef>
#include <string>

namespace pc {

// UTF-8 for code page 437 bytes. The DOS console's control bytes (bell, backspace, tab, line feed,
// carriage return) stay controls; every other byte is its glyph (0x01 is a smiling face, 0xB3 a box
// line, 0xE4 a capital sigma...). A zero byte is dropped.
std::string cp437_to_utf8(const char* text, size_t n);

}  // namespace pc

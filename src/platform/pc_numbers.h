// The PC's numbers: I/O ports, interrupt lines and vectors, BIOS and driver functions, timer
// commands and keyboard scan codes, by name. The game, the virtual PC's devices, the hosts'
// keymaps and the tests all name them from here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// ---- Frame buffer -----------------------------------------------------------------------------------
// Segment A000h: 65536 bytes, so that every 16-bit offset lies inside it; the first 64000 are shown.
constexpr size_t VIDEO_SEGMENT_SIZE = 65536;
constexpr size_t SCREEN_BYTES = 64000;
constexpr int SCREEN_W = 320;
constexpr int SCREEN_H = 200;

// ---- I/O ports ------------------------------------------------------------------------------------
constexpr uint16_t PORT_PIC_COMMAND = 0x20;      // interrupt controller: end of interrupt
constexpr uint16_t PORT_PIC_MASK = 0x21;         // interrupt controller: mask of lines 0..7
constexpr uint16_t PORT_PIT_CHANNEL0 = 0x40;     // interval timer channels 0, 1, 2 at 40h..42h
constexpr uint16_t PORT_PIT_CHANNEL1 = 0x41;
constexpr uint16_t PORT_PIT_CHANNEL2 = 0x42;
constexpr uint16_t PORT_PIT_MODE = 0x43;         // interval timer: mode register
constexpr uint16_t PORT_KEYBOARD_DATA = 0x60;    // keyboard controller: the last scan code
constexpr uint16_t PORT_SPEAKER_GATE = 0x61;     // bit 0 gates channel 2, bit 1 drives the speaker
constexpr uint16_t PORT_DAC_READ_INDEX = 0x3C7;  // VGA DAC: entry to read next
constexpr uint16_t PORT_DAC_WRITE_INDEX = 0x3C8; // VGA DAC: entry to write next
constexpr uint16_t PORT_DAC_DATA = 0x3C9;        // VGA DAC: red, green, blue of the entry
constexpr uint16_t PORT_COUNT = 0x400;           // the ISA bus decodes ten address lines

// ---- Interrupt controller ---------------------------------------------------------------------------
constexpr uint8_t PIC_END_OF_INTERRUPT = 0x20;  // non-specific end of interrupt, written to 20h
constexpr int IRQ_TIMER = 0;
constexpr int IRQ_KEYBOARD = 1;
constexpr int IRQ_CASCADE = 2;  // the mouse comes in here
constexpr uint8_t IRQ_VECTOR_BASE = 0x08;  // line n calls vector 8 + n
constexpr uint8_t pic_mask_all_but(int line) { return static_cast<uint8_t>(~(1u << line)); }

// ---- Interrupt vectors and software interrupts ------------------------------------------------------
constexpr uint8_t VECTOR_TIMER = 0x08;
constexpr uint8_t VECTOR_KEYBOARD = 0x09;
constexpr uint8_t INT_VIDEO = 0x10;
constexpr uint8_t INT_MOUSE = 0x33;
constexpr uint8_t VECTOR_FONT_8X8 = 0x43;  // far pointer to the BIOS 8 x 8 graphics font

// INT 10h, function in AH (or AX)
constexpr uint8_t VIDEO_SET_MODE = 0x00;
constexpr uint8_t VIDEO_GET_MODE = 0x0F;
constexpr uint16_t VIDEO_SET_DAC_BLOCK = 0x1012;
constexpr uint16_t VIDEO_GET_DAC_BLOCK = 0x1017;
constexpr uint8_t MODE_TEXT = 0x03;         // 80 x 25 colour text
constexpr uint8_t MODE_13H = 0x13;          // 320 x 200, 256 colours
constexpr uint8_t MODE_KEEP_MEMORY = 0x80;  // with a mode number: the frame buffer is not cleared

// INT 33h, function in AX
constexpr uint16_t MOUSE_RESET = 0;
constexpr uint16_t MOUSE_SHOW = 1;
constexpr uint16_t MOUSE_HIDE = 2;
constexpr uint16_t MOUSE_STATUS = 3;
constexpr uint16_t MOUSE_SET_POSITION = 4;
constexpr uint16_t MOUSE_PRESENT = 0xFFFF;  // AX after a reset that found a driver
constexpr int MOUSE_LEFT = 1;
constexpr int MOUSE_RIGHT = 2;

// ---- Interval timer -----------------------------------------------------------------------------------
constexpr uint32_t PIT_HZ = 1193182;  // input clock
// Access of a channel's count through its port.
constexpr int PIT_LOW_BYTE = 1;
constexpr int PIT_HIGH_BYTE = 2;
constexpr int PIT_LOW_THEN_HIGH = 3;
// Counter modes.
constexpr int PIT_ONE_SHOT = 0;       // mode 0: output high once the count has run out
constexpr int PIT_RATE = 2;           // mode 2: low for one clock each period
constexpr int PIT_SQUARE_WAVE = 3;    // mode 3: high for the first half of each period
// The mode register's command: channel in bits 7-6, access in 5-4, mode in 3-1.
constexpr uint8_t pit_command(int channel, int access, int mode) {
  return static_cast<uint8_t>(channel << 6 | access << 4 | mode << 1);
}

// ---- Speaker gate (port 61h) ---------------------------------------------------------------------------
constexpr uint8_t SPEAKER_TIMER_GATE = 0x01;  // channel 2 counts
constexpr uint8_t SPEAKER_DATA = 0x02;        // channel 2's output drives the speaker
constexpr uint8_t SPEAKER_ON = SPEAKER_TIMER_GATE | SPEAKER_DATA;

// ---- VGA -----------------------------------------------------------------------------------------------
// The DAC holds 6 bits a colour; 8-bit colour repeats the top bits in the low ones (63 -> 255).
constexpr uint8_t dac_to_8bit(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// ---- Keyboard: scan codes of set 1 ---------------------------------------------------------------------
// The make code of a key; its break code has bit 7 set. An extended key is sent as E0h and its code,
// and written here as 0xE0nn.
constexpr uint8_t SCAN_BREAK = 0x80;
constexpr uint8_t SCAN_EXTENDED = 0xE0;
constexpr bool is_extended(uint16_t key) { return key > 0xFF; }
// A key's place in a table of every key (0..255): the extended keys in the upper half.
constexpr int key_index(uint16_t key) { return (key & 0x7F) | (is_extended(key) ? 0x80 : 0); }

enum ScanCode : uint16_t {
  SC_ESC = 0x01, SC_1 = 0x02, SC_2, SC_3, SC_4, SC_5, SC_6, SC_7, SC_8, SC_9, SC_0,
  SC_MINUS = 0x0C, SC_EQUALS = 0x0D, SC_BACKSPACE = 0x0E, SC_TAB = 0x0F,
  SC_Q = 0x10, SC_W, SC_E, SC_R, SC_T, SC_Y, SC_U, SC_I, SC_O, SC_P,
  SC_LEFT_BRACKET = 0x1A, SC_RIGHT_BRACKET = 0x1B, SC_ENTER = 0x1C, SC_CTRL = 0x1D,
  SC_A = 0x1E, SC_S, SC_D, SC_F, SC_G, SC_H, SC_J, SC_K, SC_L,
  SC_SEMICOLON = 0x27, SC_APOSTROPHE = 0x28, SC_GRAVE = 0x29, SC_LEFT_SHIFT = 0x2A, SC_BACKSLASH = 0x2B,
  SC_Z = 0x2C, SC_X, SC_C, SC_V, SC_B, SC_N, SC_M,
  SC_COMMA = 0x33, SC_PERIOD = 0x34, SC_SLASH = 0x35, SC_RIGHT_SHIFT = 0x36, SC_KP_MULTIPLY = 0x37,
  SC_ALT = 0x38, SC_SPACE = 0x39, SC_CAPS_LOCK = 0x3A,
  SC_F1 = 0x3B, SC_F2, SC_F3, SC_F4, SC_F5, SC_F6, SC_F7, SC_F8, SC_F9, SC_F10,
  SC_NUM_LOCK = 0x45, SC_SCROLL_LOCK = 0x46,
  SC_KP_7 = 0x47, SC_KP_8, SC_KP_9, SC_KP_MINUS, SC_KP_4, SC_KP_5, SC_KP_6, SC_KP_PLUS,
  SC_KP_1, SC_KP_2, SC_KP_3, SC_KP_0, SC_KP_PERIOD,
  SC_EXTRA_BACKSLASH = 0x56, SC_F11 = 0x57, SC_F12 = 0x58,
  SC_KP_ENTER = 0xE01C, SC_RIGHT_CTRL = 0xE01D, SC_KP_DIVIDE = 0xE035, SC_PRINT_SCREEN = 0xE037,
  SC_RIGHT_ALT = 0xE038, SC_HOME = 0xE047, SC_UP = 0xE048, SC_PAGE_UP = 0xE049, SC_LEFT = 0xE04B,
  SC_RIGHT = 0xE04D, SC_END = 0xE04F, SC_DOWN = 0xE050, SC_PAGE_DOWN = 0xE051, SC_INSERT = 0xE052,
  SC_DELETE = 0xE053, SC_LEFT_WINDOWS = 0xE05B, SC_RIGHT_WINDOWS = 0xE05C, SC_MENU = 0xE05D,
};

}  // namespace pc

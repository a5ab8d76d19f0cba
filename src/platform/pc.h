// The PC, BIOS, DOS and runtime services the game calls.
//
// The game was written for a real-mode PC. These are the services it used, by the names it used
// them, provided by the virtual PC that runs it (a headless host for tests and tools, a window
// with sound for players). Every call is a point at which pending interrupts are delivered and,
// on the headless host, at which virtual time moves on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc_numbers.h"
#include "platform/pc_types.h"

namespace pc {

// ---- Register blocks of the BIOS video and mouse services ----------------------------------------
extern Regs regsIn;
extern Regs regsOut;

// Software interrupt: 10h (video BIOS) and 33h (mouse driver). `esdx` is the far pointer ES:DX
// for the calls that take one (INT 10h AX = 1012h, set a block of DAC registers).
void int86(uint8_t intNo, const Regs* in, Regs* out);
void int86x(uint8_t intNo, const Regs* in, Regs* out, const void* esdx);

// ---- Ports -----------------------------------------------------------------------------------------
void outportb(uint16_t port, uint8_t value);
uint8_t inportb(uint16_t port);

// ---- Interrupt vectors -------------------------------------------------------------------------------
FarVector getvect(uint8_t n);
void setvect(uint8_t n, FarVector v);
void disable();  // CLI
void enable();   // STI

// ---- Frame buffer --------------------------------------------------------------------------------------
// The A000h segment. The program writes through the pointer only until its next service call, and
// never passes it to one to be written into; with the mouse pointer hidden (INT 33h, AX = 2) it may
// write through a pointer it kept that it got while hidden, until it shows the pointer again. The
// screen is looked at in service calls (the demos' prints), and a look takes again only what may
// have changed since the last one.
uint8_t* video_memory();
// The same pointer, for a program that writes only the screen's rows firstRow .. firstRow +
// rowCount - 1 (bytes firstRow * 320 on, without wrapping) until its next service call: a look
// takes again only those rows (and what else changed). Rows past the screen's last are not on it;
// a range starting above row 0 or counting below 0 stands for the whole frame. No service call:
// it takes no time and delivers nothing.
uint8_t* video_rows(int16_t firstRow, int16_t rowCount);

// ---- Time -----------------------------------------------------------------------------------------------
int32_t clock();          // BIOS ticks since program start (about 18.2065 a second)
void delay(uint16_t ms);  // busy wait; delay(0) is a short pause
int32_t time();           // seconds, from the DOS clock
// One turn of a busy wait that only reads values shared with an interrupt handler: on a PC the
// CPU simply loops; here it is the point at which the handler gets to run.
void idle();

// ---- Speaker (the DOS runtime's sound and nosound, on timer channel 2 and port 61h) ---------------------
void sound(uint16_t hz);
void nosound();

// ---- Keyboard (the BIOS buffer) --------------------------------------------------------------------------
int kbhit();
int getch();  // an extended key reads as 0, then its scan code
constexpr int KEY_ESC = 27;  // what getch reads for Esc

// ---- Random numbers: one 15-bit linear congruential generator ----------------------------------------------
constexpr int RAND_MAX_VALUE = 32767;
int rand();
void srand(unsigned seed);

// ---- Memory: a heap with a byte budget; a failed allocation returns null ------------------------------------
void* malloc(uint16_t size);
void* farmalloc(uint32_t size);
void free(void* block);

// ---- Files in the program's working folder --------------------------------------------------------------------
// Modes "rb", "wb", "rt", "wt". Text mode writes CR LF for "\n" and reads CR LF or LF as "\n".
// Only regular files are opened: a folder, a device or a FIFO in a file's place fails at once.
File* fopen(const char* name, const char* mode);
// A new file of its own, open for writing ("wb" or "wt"), as the runtime's creattemp makes one:
// `pattern` ends its base name in "X"s ("karmXXXX.tmp"), which are replaced in place with letters
// and digits that no name in the folder has. Never opens a file, link or anything already there.
File* fopen_unique(char* pattern, const char* mode);
int fclose(File* f);
int fseek(File* f, long offset, int whence);  // 0 on success
size_t fread(void* dest, size_t size, size_t count, File* f);
int fgetc(File* f);                            // -1 at the end
int fputc(int c, File* f);                     // -1 on failure
char* fgets(char* dest, int size, File* f);    // reads a line, keeping its "\n"
int fprintf(File* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
int fflush(File* f);                           // 0 on success: what was written is on the disk
int ferror(File* f);                           // non-zero once a read of the file has failed
// 0 on success: `to` names the whole file that was `from`, also after a power cut. Replaces a
// regular file `to`; a link or anything else of that name is left alone and the call fails.
int rename(const char* from, const char* to);
int remove(const char* name);                  // a file, never a folder
long atol(const char* text);                   // blanks, sign, digits; no digits gives 0

// Why the last file service that failed did so (the runtime's errno); later successes keep it.
FileError file_error();
// What is wrong, for a message: "a FIFO, not a file", "no space left on device", ...
const char* file_error_text();

// ---- Console ----------------------------------------------------------------------------------------------------
// Standard output takes the program's code page 437 bytes.
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int eprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));  // standard error

// ---- Program exit -------------------------------------------------------------------------------------------------
// Ends the program from any depth; the status reaches the host that runs it.
[[noreturn]] void exit(int status);

// Thrown out of a service call when the player closes the window (or sends Ctrl+C or SIGTERM);
// the program catches it at its top and ends the way its own quit does. Only thrown once.
struct CloseRequest {};

}  // namespace pc

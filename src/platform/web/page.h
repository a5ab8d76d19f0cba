// What the page gives the page host (page_library.js): sleeping with the browser's event
// loop running, its area and canvas, its audio clock, its console and its kept files.
//
// page_sleep and page_keep_files return to the browser while they wait (Asyncify): the program's
// stack is put aside and taken up again, and the page's events are handled meanwhile. Nothing of
// the virtual PC may be touched from the page's event handlers then; they only note their input
// and wake the sleeper.
#pragma once

#include <cstdint>

extern "C" {

// Sleeps up to `ms` milliseconds, or until page_wake.
void page_sleep(double ms);
// Ends the present (or the next) page_sleep: input has arrived.
void page_wake();

// The picture's area (CSS pixels from the viewport's top left: x, y, w, h) and the device pixels
// in a CSS pixel.
void page_area(int* rect, double* pixelRatio);
// The canvas at x, y (CSS pixels in the area) of w x h, holding canvasW x canvasH pixels.
void page_place_canvas(int x, int y, int w, int h, int canvasW, int canvasH);
// A new picture, 320 x 200 pixels of R, G, B, A bytes, of which `rows` rows from `firstRow` on
// changed: shown on the next animation frame (the page reads it then, so it stays as it is until
// the next call).
void page_show_picture(const uint8_t* rgba, int firstRow, int rows);
// Mode 13h is on (1) or the screen is back in text mode (0).
void page_video(int graphics);

// The audio clock in frames, or -1 when the page has no running sound; its frames a second.
double page_audio_frame();
int page_audio_rate();
// Seconds between the audio clock and the loudspeaker (the browser's and the device's latency).
double page_audio_latency();
// A reading of the running audio clock: it stood at `audioSeconds` at the page's clock `hostMs`
// (performance.now()); 0 while the page's sound does not run (none, resting, or waking up).
int page_audio_clock(double* hostMs, double* audioSeconds);
// Plays n samples after those sent before (`start`: the first of a new stream, after silence).
void page_audio_send(const float* samples, int n, int start);
// The stream has ended: what was sent is played out, then the player is quiet.
void page_audio_end();
// Seconds of sound the player holds back before it plays a stream (its lead).
double page_audio_lead();
// Samples of sound the player has dropped (a queue grown far too long).
double page_audio_dropped();
// After a long silence the page's sound rests (the audio context is suspended: its threads stop
// working); it wakes before a sound (or when input may bring one). What is sent meanwhile is
// played, whole, once it is awake.
void page_audio_rest();
void page_audio_wake();
// The same rest once the player has played out its queue and `ms` milliseconds have passed
// (the program has ended; a wake before then keeps the sound awake).
void page_audio_rest_after(double ms);

// Console text of the program, UTF-8.
void page_console(const char* text, int n, int error);
// Puts the files the program has written in its folder into the page's lasting storage, and
// waits until they are there.
void page_keep_files();
}

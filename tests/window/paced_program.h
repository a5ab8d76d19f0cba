// A program whose run shows how virtual time passed: it prints, with the virtual moment, every
// input it sees, how many times it polled in each clock tick, what a delay and a fast timer
// handler (as the intro music runs) did. The same input at the same virtual moments must give
// the same text on the window host and on the headless host.
//
// Keys: 'w' waits 300 ms; 'm' runs a timer handler at 18078 interrupts a second for a second or
// until it reads Esc on port 60h; Esc ends the program.
#pragma once

#include <string>
#include <vector>

#include "platform/realtime/input_queue.h"

int paced_program_main(int argc, char** argv);

// The input log as text (one delivery a line) and back.
std::string input_log_text(const std::vector<pc::InputQueue::Delivery>& log);
std::vector<pc::InputQueue::Delivery> input_log_from_text(const std::string& text);

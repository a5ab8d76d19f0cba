// The program's entry: command line, start-up, main loop, exit.
#pragma once

int karmu_main(int argc, char** argv);
// Puts every module's state back to its program-start values (as DOS loading the program did).
void reset_program_state();

// What a demo of the game records besides the input: the files the game reads from its data
// folder, the file it keeps in the player's folder, and the figures of a finished game that a
// replay must give again.
#pragma once

#include <string>
#include <vector>

// The six pictures, the intro tune, and both (the one list of the game's data files).
const std::vector<std::string>& game_picture_files();
const std::string& game_tune_file();
const std::vector<std::string>& game_data_files();
// The statistics file.
const std::vector<std::string>& game_player_files();
// The reel stops, the counters, the money of the run, the tray, the calibrated speed delay and
// the intro mode, one "name values" a line ("reels 3 17 5").
std::vector<std::string> game_outcome();

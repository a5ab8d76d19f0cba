// The game's files in the page: the six pictures and the intro tune (and, for an English run, the
// English pictures) are drawn and composed in the page by the code that makes them for the native
// build, instead of being downloaded. Each is made when a run first opens it, or earlier, one at
// a time, while the page waits for the player's first click; the start button never waits for them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/pc/dos_files.h"

namespace page {

// Where the files are made: the data folder, and the English pictures in its "en" folder.
const std::filesystem::path& data_folder();
std::filesystem::path english_folder();

// Makes the files in the background, one a browser task, until all are made or a run begins.
void make_files_while_idle();

// Makes every file of the Finnish machine not made yet (a demo prints them all as it starts);
// with `english`, the English pictures too. Returns false when one could not be made.
bool make_all_files(bool english);

// The run's files: the player's folder, the data folder, the English pictures before the data
// folder's when `english`, each file made as the run first opens it.
void prepare_run(pc::DosFiles& files, const std::filesystem::path& playerFolder, bool english);

// Takes the language option out of the program's arguments ("--lang fi|en" or "--lang=fi|en";
// the last one counts): sets `english` and returns "", or returns what is wrong with it.
std::string take_language(std::vector<std::string>& args, bool& english);

}  // namespace page

// Where F12's screenshots go when no folder is set: with --dir, that folder (the player chose one
// folder for everything); else the player's pictures folder as the desktop names it
// (XDG_PICTURES_DIR in user-dirs.dirs, what `xdg-user-dir PICTURES` prints), in "Karmu"; where
// there is none, "screenshots" in the player's usual folder. The folder is made when the first
// screenshot is saved, never before.
#pragma once

#include <filesystem>
#include <string>

#include "platform/port/game_folders.h"

namespace pc {

// The pictures folder that the text of a user-dirs.dirs file names: XDG_PICTURES_DIR="$HOME/..."
// or an absolute "/..."; empty when it names none, or names the home folder itself (which
// turns the pictures folder off).
std::filesystem::path pictures_folder(const std::string& userDirs, const char* home);

// The file user-dirs.dirs: in $XDG_CONFIG_HOME (absolute), else in $HOME/.config; empty when
// neither is set.
std::filesystem::path user_dirs_file(const char* xdgConfigHome, const char* home);

// The default screenshot folder, by the rules above; `userDirs` is the text of user-dirs.dirs
// (empty when there is none). Empty only when there is no player's folder either.
std::filesystem::path default_screenshot_folder(const FolderSearch& search, const std::string& userDirs);

}  // namespace pc

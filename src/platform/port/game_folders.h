// Where the game's files are: the player's folder, where the statistics are kept and every file
// is written, and the data folder with the pictures and the tune, which is only read. The DOS
// files show the two as one working folder (DosFiles::set_folders).
//
// The player's folder is --dir, else $XDG_DATA_HOME/karmu (an absolute XDG_DATA_HOME; an empty or
// relative one is ignored, as the XDG base directory rules say), else $HOME/.local/share/karmu;
// it is created (its last part for the player alone, 0700) when it is missing. The data folder
// is --data, else the folder of the program when it holds the six pictures (a build folder),
// else the installation's share/karmu when that holds them, else $KARMU_DATA when it is set,
// else the folder of the program all the same, so that a missing picture gives the game's own
// message and status.
//
// The English machine's pictures are a language layer of the data folder, its folder "en", read
// before the data folder: used when --lang is "en", or, without --lang, when the locale (the first
// of LC_ALL, LC_MESSAGES and LANG that is set) is English; and only when "en" holds the six
// pictures. Otherwise the machine is the Finnish one, as it was made.
//
// Nothing here reads the environment or the command line itself: the caller gives them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pc {

// What the search for the folders starts from: the environment and the command line.
struct FolderSearch {
  std::filesystem::path executableDir;        // the folder of the program's binary
  std::filesystem::path installedData;        // share/karmu of the installation (from the build's install prefix)
  const char* xdgDataHome = nullptr;          // $XDG_DATA_HOME
  const char* home = nullptr;                 // $HOME
  const char* karmuData = nullptr;            // $KARMU_DATA
  std::optional<std::filesystem::path> dir;   // --dir
  std::optional<std::filesystem::path> data;  // --data
  std::optional<std::string> language;        // --lang: "fi" or "en"
  const char* locale = nullptr;               // the first of $LC_ALL, $LC_MESSAGES, $LANG that is set
};

struct GameFolders {
  std::filesystem::path player;  // writes go here; created on first use
  std::filesystem::path data;    // the pictures and the tune
  std::filesystem::path language;  // the English pictures' layer; empty: the Finnish machine
};

// The folders, or false with one line for standard error in `error` (no HOME and no
// XDG_DATA_HOME, a player's folder that cannot be created or is no folder).
bool find_game_folders(const FolderSearch& search, GameFolders& out, std::string& error);

// The player's folder without --dir: from XDG_DATA_HOME or HOME; nothing when neither gives one.
std::optional<std::filesystem::path> usual_player_folder(const FolderSearch& search);

// The folder of the English pictures inside the data folder.
constexpr const char* ENGLISH_FOLDER = "en";

// The player chose English, or did not choose and the locale is an English one ("en", "en_GB.UTF-8").
bool english_chosen(const FolderSearch& search);

// The folder the program's binary is in (a build's game folder, or the installation's bin/);
// from `argv0` when the system does not say.
std::filesystem::path program_folder(const char* argv0);

// The folder holds the six pictures KARMU_A.PCX .. KARMU_F.PCX (names in any case).
bool holds_pictures(const std::filesystem::path& folder);

// What became of a statistics file "karmu.til" that an earlier version kept in the folder it was
// started in (`oldFolder`, the current folder).
enum class OldStatistics {
  NONE,       // there is none, or that folder is the player's folder
  MOVED,      // moved into the player's folder, which had none: the totals go on there
  NOT_USED,   // the player's folder has its own; the old file is left where it is
  NOT_MOVED,  // a link, no regular file, or the move failed: left where it is, not used
};

// Moves the old statistics file into the player's folder when that has none (across file
// systems: copied whole and synced, and only then removed); never replaces a file there and
// never loses the old one. Every outcome but NONE puts one line for standard error in
// `message`, so that an old file is never silently left behind.
OldStatistics carry_old_statistics(const std::filesystem::path& oldFolder, const std::filesystem::path& playerFolder,
                                   std::string& message);

}  // namespace pc

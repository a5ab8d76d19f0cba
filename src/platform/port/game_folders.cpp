/*
 * Turns the environment and command-line values in a FolderSearch into the folders the game writes
 * to and reads from, and brings over a statistics file found in another folder. find_game_folders
 * settles the player's folder and makes it on disk, then picks the data folder, then looks inside
 * that for the language layer. carry_old_statistics moves a file into the player's folder, so that
 * folder has to exist first. Nothing is printed here: failures and outcomes go back as text for
 * the caller to show.
 */
#include "platform/port/game_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "game/outcome.h"
#include "platform/pc/host_files.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

const char* const STATISTICS_FILE = "karmu.til";

// An empty variable counts as unset, so HOME="" gives no folder instead of the relative path
// .local/share/karmu.
bool given(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

std::optional<fs::path> usual_player_folder(const FolderSearch& search) {
  if (given(search.xdgDataHome) && fs::path(search.xdgDataHome).is_absolute()) {
    return fs::path(search.xdgDataHome) / "karmu";
  }
  if (given(search.home)) return fs::path(search.home) / ".local" / "share" / "karmu";
  return std::nullopt;
}

namespace {

// The player's folder by the rules, or nothing when neither variable can give one.
std::optional<fs::path> player_folder(const FolderSearch& search) {
  // Taken as it stands, relative or not; find_game_folders refuses an empty one.
  if (search.dir) return *search.dir;
  return usual_player_folder(search);
}

fs::path data_folder(const FolderSearch& search) {
  // --data, like KARMU_DATA below, is taken without looking for the pictures; only the program's
  // and the installation's folders must hold them to be chosen.
  if (search.data) return *search.data;
  if (holds_pictures(search.executableDir)) return search.executableDir;
  if (!search.installedData.empty() && holds_pictures(search.installedData)) return search.installedData;
  if (given(search.karmuData)) return search.karmuData;
  return search.executableDir;
}

// The player's folder is there as a folder, made (for the player alone) when it was missing.
bool make_player_folder(const fs::path& folder, std::string& error) {
  std::error_code ec;
  // fs::status follows links, so a link to a folder passes as a folder.
  const fs::file_status status = fs::status(folder, ec);
  if (fs::is_directory(status)) return true;
  if (fs::exists(status)) {
    error = "karmu: " + folder.string() + " is not a folder, so the statistics cannot be kept there";
    return false;
  }
  // The folders on the way are made as usual; a failure there shows in the mkdir below.
  if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), ec);
  // mkdir sets the mode as it creates the folder, which create_directories cannot do, so a folder
  // made here is at no moment open to others.
  if (::mkdir(folder.c_str(), 0700) == 0) return true;
  error = "karmu: cannot make the folder " + folder.string() + " for the statistics: " + failure_from_errno(errno).text;
  return false;
}

// A whole, synced copy of `from` under the name `to` in `folder`, made under a name of its own
// first; `to` is never replaced.
bool copy_whole(const fs::path& from, const fs::path& folder, const fs::path& to, HostFailure& why) {
  // Opened before the new file is made, so a source that cannot be read leaves nothing to clear
  // up.
  const int in = open_for_reading(from, why);
  if (in < 0) return false;
  // The temporary file is made in the target's own folder, so the move at the end stays within one
  // file system.
  std::string name = "karmXXXX.tmp";
  const int out = create_unique(folder, name, why);
  if (out < 0) {
    ::close(in);
    return false;
  }
  // Synced before it gets its real name, so that a crash cannot leave `to` naming a half-written
  // copy.
  bool ok = copy_bytes(in, out, why) && sync_file(out, why);
  ::close(in);
  // A late write error can show only at close. It is recorded only if all went well so far, to
  // keep the first reason in `why`.
  if (::close(out) != 0 && ok) {
    why = failure_from_errno(errno);
    ok = false;
  }
  if (ok && move_file(folder / name, to, false, why)) return true;
  // A separate record, so that the clearing up does not overwrite the reason in `why`.
  HostFailure ignored;
  remove_name(folder / name, ignored);
  return false;
}

}  // namespace

bool english_chosen(const FolderSearch& search) {
  // --lang decides alone: "fi" gives false even under an English locale.
  if (search.language) return *search.language == "en";
  if (!given(search.locale)) return false;
  const std::string locale = search.locale;
  // "en" and "en_GB.UTF-8" pass, while "eng" fails because its third character is none of "_", "."
  // and "@". The size is tested first because "en" has no third character.
  return locale.compare(0, 2, "en") == 0 && (locale.size() == 2 || std::string("_.@").find(locale[2]) != std::string::npos);
}

fs::path program_folder(const char* argv0) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.parent_path();
  return fs::absolute(argv0 ? argv0 : "", ec).parent_path();
}

bool holds_pictures(const fs::path& folder) {
  // One missing picture is enough for false; a file that cannot be examined counts as missing, as
  // the error code form does not throw.
  for (const std::string& name : game_picture_files()) {
    const std::optional<fs::path> entry = find_entry(folder, name);
    std::error_code ec;
    if (!entry || !fs::is_regular_file(*entry, ec)) return false;
  }
  return true;
}

bool find_game_folders(const FolderSearch& search, GameFolders& out, std::string& error) {
  const std::optional<fs::path> player = player_folder(search);
  if (!player || player->empty()) {
    error = "karmu: neither XDG_DATA_HOME nor HOME is set, so there is no folder for the statistics (--dir DIR gives one)";
    return false;
  }
  if (!make_player_folder(*player, error)) return false;
  out.player = *player;
  out.data = data_folder(search);
  out.language.clear();
  // Tested inside the data folder just chosen, so `out.data` must be set first.
  if (english_chosen(search) && holds_pictures(out.data / ENGLISH_FOLDER)) out.language = out.data / ENGLISH_FOLDER;
  return true;
}

OldStatistics carry_old_statistics(const fs::path& oldFolder, const fs::path& playerFolder, std::string& message) {
  message.clear();
  const std::optional<fs::path> old = find_entry(oldFolder, STATISTICS_FILE);
  std::error_code ec;
  // Without the same-folder test, the file in use would be found twice and reported as not used.
  if (!old || fs::equivalent(oldFolder, playerFolder, ec)) return OldStatistics::NONE;
  const std::string oldName = old->string();
  if (const std::optional<fs::path> kept = find_entry(playerFolder, STATISTICS_FILE)) {
    message = "karmu: " + oldName + " is not used: the statistics are kept in " + kept->string();
    return OldStatistics::NOT_USED;
  }
  const fs::path target = playerFolder / STATISTICS_FILE;
  HostFailure why;
  if (move_file(*old, target, false, why)) {
    message = "karmu: the statistics file " + oldName + " was moved to " + target.string();
    return OldStatistics::MOVED;
  }
  // EXDEV means the folders are on different file systems, where a rename cannot work. The old
  // file is removed only once the copy is in place, and a failed removal still counts as MOVED,
  // since the totals are then in the player's folder.
  if (why.hostError == EXDEV && copy_whole(*old, playerFolder, target, why)) {
    HostFailure left;
    message = "karmu: the statistics file " + oldName + " was moved to " + target.string();
    if (!remove_name(*old, left)) message += ", but the old one could not be removed (" + left.text + ") and is not used";
    return OldStatistics::MOVED;
  }
  message = "karmu: the statistics file " + oldName + " is not used and is left where it is: " + why.text;
  return OldStatistics::NOT_MOVED;
}

}  // namespace pc

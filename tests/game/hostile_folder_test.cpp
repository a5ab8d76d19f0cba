// Whole games on the headless host in hostile folders: something planted, linked or broken in
// place of a file the game reads or writes. Each ends at once with the game's own reaction for a
// missing or bad file, one line on standard error that says what is wrong, and nothing written
// outside the folder or over what could not be read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game/main.h"
#include "game/statistics.h"
#include "gfx/pcx.h"
#include "platform/port/game_folders.h"
#include "platform/headless_host.h"
#include "support/game_controls.h"
#include "support/test_folder.h"
#include "support/test_pictures.h"

namespace {

namespace fs = std::filesystem;

using gametest::CLOSING_LINE;
const std::string STATS = "7\r\n3\r\n42\r\n(dpros=8)\r\n";

struct Place {
  const TestFolder& folder;   // the game's folder, with every picture and the tune
  const TestFolder& outside;  // a folder beside it, with the file "victim"
};

struct HostileGame {
  const char* what;
  std::vector<std::string> args;
  std::function<void(const Place&)> plant;
  int status;
  std::string output;  // standard output, or "" for a game that ended with its report
  std::string errors;  // standard error
  std::function<void(const Place&)> check;
};

void fifo(const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }

std::string cannot_read_stats(const std::string& why) {
  return "karmu: cannot read the statistics file karmu.til: " + why + "; it is left as it was\n";
}

TEST(HostileFolders, EveryGameEndsAtOnceWithTheDocumentedReaction) {
  const std::string pcxHeader(reinterpret_cast<const char*>(PCX_HEADER_TEMPLATE), 16);
  const HostileGame games[] = {
      {"karmu.tmp a link to a file outside", {"/G"},
       [](const Place& p) { fs::create_symlink(p.outside / "victim", p.folder / "karmu.tmp"); }, 0, "", "",
       [](const Place& p) {
         EXPECT_EQ(p.outside.read("victim"), "precious");
         EXPECT_TRUE(fs::is_symlink(p.folder / "karmu.tmp"));
         EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p.folder / "karmu.til")));
         EXPECT_EQ(p.folder.read("karmu.til"), "0\r\n0\r\n0\r\n(dpros=8)\r\n");
       }},
      {"karmu.til a folder", {"/G"}, [](const Place& p) { fs::create_directory(p.folder / "karmu.til"); },
       STATUS_STATISTICS_NOT_SAVED, "", cannot_read_stats("a folder, not a file"),
       [](const Place& p) { EXPECT_TRUE(fs::is_directory(p.folder / "karmu.til")); }},
      {"karmu.til a link to /dev/zero", {"/G"},
       [](const Place& p) { fs::create_symlink("/dev/zero", p.folder / "karmu.til"); }, STATUS_STATISTICS_NOT_SAVED,
       "", cannot_read_stats("a device, not a file"),
       [](const Place& p) { EXPECT_EQ(fs::read_symlink(p.folder / "karmu.til"), "/dev/zero"); }},
      {"karmu.til a FIFO", {"/G"}, [](const Place& p) { fifo(p.folder / "karmu.til"); }, STATUS_STATISTICS_NOT_SAVED,
       "", cannot_read_stats("a FIFO, not a file"),
       [](const Place& p) { EXPECT_TRUE(fs::is_fifo(p.folder / "karmu.til")); }},
      {"karmu.til a link to the player's file elsewhere", {"/G"},
       [](const Place& p) { fs::create_symlink(p.outside / "victim", p.folder / "karmu.til"); },
       STATUS_STATISTICS_NOT_SAVED, "",
       "karmu: cannot write the statistics file karmu.til: a symbolic link, which is never written through\n",
       [](const Place& p) {
         EXPECT_EQ(p.outside.read("victim"), "precious");
         EXPECT_TRUE(fs::is_symlink(p.folder / "karmu.til"));
       }},
      {"KARMU_B.PCX a FIFO", {"/G"}, [](const Place& p) { fs::remove(p.folder / "KARMU_B.PCX"), fifo(p.folder / "KARMU_B.PCX"); },
       2, "File KARMU_B.PCX not found!\n", "karmu: cannot open KARMU_B.PCX: a FIFO, not a file\n", {}},
      {"KARMU_E.PCX a FIFO", {}, [](const Place& p) { fs::remove(p.folder / "KARMU_E.PCX"), fifo(p.folder / "KARMU_E.PCX"); },
       2, "File KARMU_E.PCX not found!\n", "karmu: cannot open KARMU_E.PCX: a FIFO, not a file\n", {}},
      {"KARMU_A.PCX a folder", {"/G"},
       [](const Place& p) { fs::remove(p.folder / "KARMU_A.PCX"), fs::create_directory(p.folder / "KARMU_A.PCX"); }, 2,
       "File KARMU_A.PCX not found!\n", "karmu: cannot open KARMU_A.PCX: a folder, not a file\n", {}},
      {"KARMU_D.PCX a link to /dev/zero", {"/G"},
       [](const Place& p) { fs::remove(p.folder / "KARMU_D.PCX"), fs::create_symlink("/dev/zero", p.folder / "KARMU_D.PCX"); },
       2, "File KARMU_D.PCX not found!\n", "karmu: cannot open KARMU_D.PCX: a device, not a file\n", {}},
      {"KARMU_B.PCX empty", {"/G"}, [](const Place& p) { p.folder.write("KARMU_B.PCX", ""); }, 2, "",
       "karmu: KARMU_B.PCX is not a PCX picture\n", {}},
      {"KARMU_B.PCX a text", {"/G"}, [](const Place& p) { p.folder.write("KARMU_B.PCX", "hello, world\n"); }, 2, "",
       "karmu: KARMU_B.PCX is not a PCX picture\n", {}},
      {"KARMU_B.PCX a header alone", {"/G"}, [pcxHeader](const Place& p) { p.folder.write("KARMU_B.PCX", pcxHeader); }, 2,
       "", "karmu: KARMU_B.PCX is too short to be a picture\n", {}},
      {"KARMU_B.PCX cut after the palette's place", {"/G"},
       [pcxHeader](const Place& p) { p.folder.write("KARMU_B.PCX", pcxHeader + std::string(800, '\0')); }, 2,
       "KARMU_B.PCX is corrupted!\n", "karmu: KARMU_B.PCX is not a whole 320 x 200 PCX picture of 256 colours\n", {}},
      {"karmu.wav a FIFO", {}, [](const Place& p) { fs::remove(p.folder / "karmu.wav"), fifo(p.folder / "karmu.wav"); }, 0,
       "", "karmu: cannot read karmu.wav: a FIFO, not a file; the intro goes on without music\n", {}},
      {"karmu.wav a folder", {}, [](const Place& p) { fs::remove(p.folder / "karmu.wav"), fs::create_directory(p.folder / "karmu.wav"); }, 0,
       "", "karmu: cannot read karmu.wav: a folder, not a file; the intro goes on without music\n", {}},
  };
  ::alarm(60);  // an open that waits for a FIFO's other end ends the test instead of hanging it
  for (const HostileGame& g : games) {
    TestFolder folder, outside;
    testpic::write_test_files(folder.path());
    outside.write("victim", "precious");
    const Place place{folder, outside};
    g.plant(place);
    pc::HeadlessHost m;
    m.pc().files().set_working_folder(folder.path());
    m.set_time_limit(static_cast<pc::Clocks>(300) * pc::PIT_HZ);
    m.then_key(pc::SC_ESC);  // the intro's colour flow, when there is one
    m.then_key(pc::SC_ESC);  // the game
    EXPECT_EQ(m.run_program(karmu_main, g.args), g.status) << g.what;
    const std::string out = m.pc().runtime().console_output();
    if (g.output.empty() && g.status != 2) {
      EXPECT_EQ(out.substr(0, 6), "Peliin") << g.what;
      EXPECT_EQ(out.substr(out.size() - std::min(out.size(), CLOSING_LINE.size())), CLOSING_LINE) << g.what;
    } else {
      EXPECT_EQ(out, g.output) << g.what;
    }
    EXPECT_EQ(m.pc().runtime().console_errors(), g.errors) << g.what;
    EXPECT_EQ(m.pc().vga().mode(), pc::MODE_TEXT) << g.what;
    EXPECT_EQ(outside.read("victim"), "precious") << g.what;
    if (g.check) g.check(place);
  }
  ::alarm(0);
}

// A statistics file that cannot be read for its permissions (injected: the tests run as root, for
// whom permissions do not count) is left as it was, and the game ends as not saved.
TEST(HostileFolders, UnreadableStatisticsAreKeptAndTheRunEndsAsNotSaved) {
  TestFolder folder;
  testpic::write_test_files(folder.path());
  folder.write("karmu.til", STATS);
  pc::HeadlessHost m;
  m.pc().files().set_working_folder(folder.path());
  m.pc().files().fail_opening("karmu.til", EACCES);
  m.then_key(pc::SC_ESC);
  EXPECT_EQ(m.run_program(karmu_main, {"/G"}), STATUS_STATISTICS_NOT_SAVED);
  EXPECT_EQ(folder.read("karmu.til"), STATS);
  EXPECT_EQ(m.pc().runtime().console_errors(), cannot_read_stats("permission denied"));
  EXPECT_EQ(m.pc().runtime().console_output().substr(0, 6), "Peliin");
}

// The two layers in a whole game, with the folders as the player's program finds them: the
// pictures and the tune come from the data folder, the statistics are read and written in the
// player's folder, safely there too, and nothing is ever written into the data folder, not even
// when it holds a statistics file of its own.
TEST(HostileFolders, PlayersFolderOverTheDataFolder) {
  TestFolder home, data;
  testpic::write_test_files(data.path());
  data.write("karmu.til", STATS);
  const auto before = fs::last_write_time(data / "karmu.til");
  const std::string xdg = (home / "xdg").string();
  pc::FolderSearch search;
  search.executableDir = data.path();
  search.xdgDataHome = xdg.c_str();
  pc::GameFolders folders;
  std::string error;
  ASSERT_TRUE(pc::find_game_folders(search, folders, error)) << error;
  ASSERT_EQ(folders.data, data.path());
  const fs::path player = folders.player;

  pc::HeadlessHost m;
  m.pc().files().set_folders(folders.player, folders.data);
  m.key_at(pc::clocks_from_ms(3000), pc::SC_ESC);  // during the intro's music
  m.then_key(pc::SC_ESC);
  EXPECT_EQ(m.run_program(karmu_main, {}), 0);
  EXPECT_EQ(m.pc().runtime().console_errors(), "");  // the tune was found too
  EXPECT_EQ(m.pc().vga().mode(), pc::MODE_TEXT);
  // The data folder's old file is read (the player's folder has none yet) and carried on in the
  // player's folder; from then on the player's file shadows it.
  EXPECT_EQ(TestFolder::read_path(player / "karmu.til"), STATS);

  // The next run cannot write all of its file: the player's file stays whole, nothing is left
  // beside it, and a link planted there is not followed.
  std::ofstream(player / "karmu.til", std::ios::binary) << "100\r\n50\r\n50\r\n(dpros=8)\r\n";
  fs::create_symlink(data / "karmu.til", player / "karmu.tmp");
  pc::HeadlessHost again;
  again.pc().files().set_folders(folders.player, folders.data);
  again.then([](pc::HeadlessHost& h) { h.pc().files().set_write_fault(5, false); });
  again.then_key(pc::SC_ESC);
  EXPECT_EQ(again.run_program(karmu_main, {"/G"}), STATUS_STATISTICS_NOT_SAVED);
  EXPECT_EQ(TestFolder::read_path(player / "karmu.til"), "100\r\n50\r\n50\r\n(dpros=8)\r\n");
  size_t playerEntries = 0;
  for (const auto& e : fs::directory_iterator(player)) playerEntries += e.path() != player / "karmu.til" ? 1 : 0;
  EXPECT_EQ(playerEntries, 1u);  // the planted link alone
  EXPECT_EQ(data.read("karmu.til"), STATS);
  EXPECT_EQ(fs::last_write_time(data / "karmu.til"), before);
  size_t dataFiles = 0;
  for (const auto& e : fs::directory_iterator(data.path())) dataFiles += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(dataFiles, 8u);  // six pictures, the tune, the old statistics
}

}  // namespace

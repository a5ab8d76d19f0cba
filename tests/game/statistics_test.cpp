// The statistics file "karmu.til" and the money report printed at exit.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "game/machine.h"
#include "game/main.h"
#include "game/statistics.h"
#include "game/statistics_cases.h"
#include "platform/headless_host.h"
#include "support/test_folder.h"

namespace {

using namespace statistics_cases;

TEST(Statistics, FirstRunCreatesTheFile) {
  TestFolder folder;
  const Outcome o = write_once(folder, 20, 15);
  EXPECT_EQ(o.file, stats_file("20", "15", "75"));
  EXPECT_EQ(o.report,
            "Peliin sy\x94tetyt rahat:    20 mk     (    20 mk)\n"
            "Pelist\x84 voitetut rahat:   15 mk     (    15 mk)\n"
            "Palautusprosentti:        75 %      (    75 % )\n");
  EXPECT_EQ(o.errors, "");
  EXPECT_FALSE(o.tempLeft);
  EXPECT_TRUE(o.saved);
}

TEST(Statistics, WorkedExample) {
  TestFolder folder;
  folder.write("karmu.til", WORKED_EXAMPLE_FILE);
  const Outcome o = write_once(folder, 20, 15);
  EXPECT_EQ(o.file, stats_file("120", "95", "79"));
  EXPECT_EQ(o.report, WORKED_EXAMPLE_REPORT);
  EXPECT_EQ(o.errors, "");
  EXPECT_FALSE(o.tempLeft);
  EXPECT_TRUE(o.saved);
}

TEST(Statistics, ChangesNoMoneyOfTheRun) {
  TestFolder folder;
  pc::HeadlessHost m;
  m.pc().files().set_working_folder(folder.path());
  reset_program_state();
  machineState.moneyIn = 20;
  machineState.moneyOut = 15;
  write_statistics();
  EXPECT_EQ(machineState.moneyIn, 20);
  EXPECT_EQ(machineState.moneyOut, 15);
  EXPECT_EQ(machineState.holdBackDivisor, 8);
}

struct ReadCase {
  const char* name;
  std::string old;  // content of karmu.til before the run
  int32_t in, out;
  std::string expected;
};

TEST(Statistics, ReadingTheOldTotals) {
  const std::string zeros(80, '0');
  const ReadCase cases[] = {
      {"LF line ends", "100\n80\n79\n(dpros=8)\n", 20, 15, stats_file("120", "95", "79")},
      {"CR LF line ends", "100\r\n80\r\n79\r\n(dpros=8)\r\n", 20, 15, stats_file("120", "95", "79")},
      {"only the first two lines", "100\r\n80\r\n", 20, 15, stats_file("120", "95", "79")},
      {"one line", "100\r\n", 0, 0, stats_file("100", "0", "0")},
      {"one line without its end", "100", 10, 4, stats_file("110", "4", "3")},
      {"empty file", "", 10, 4, stats_file("10", "4", "40")},
      {"first line holds no number", "abc\r\n80\r\n", 10, 5, stats_file("10", "85", "850")},
      {"second line empty", "50\r\n\r\n7\r\n", 0, 0, stats_file("50", "0", "0")},
      {"blanks and signs", "   +42\r\n\t-7\r\n", 0, 0, stats_file("42", "-7", "-16")},
      {"sign alone", "-\r\n- 5\r\n", 0, 0, stats_file("0", "0", "0")},
      {"text after the number", "12abc\r\n34 mk\r\n", 0, 0, stats_file("12", "34", "283")},
      {"many leading zeros", zeros + "123\r\n" + zeros + "0\r\n", 0, 0, stats_file("123", "0", "0")},
      {"many blanks before the number", std::string(300, ' ') + "77\r\n" + std::string(200, ' ') + "66\r\n", 0, 0,
       stats_file("77", "66", "85")},
      {"number across a read boundary", std::string(61, ' ') + "123456\r\n" + std::string(62, ' ') + "654\r\n", 0,
       0, stats_file("123456", "654", "0")},
      {"long rest of the line", "5" + std::string(1000, 'x') + "\r\n6" + std::string(500, 'x') + "\r\n", 0, 0,
       stats_file("5", "6", "120")},
      {"hundreds of digits", std::string(300, '9') + "\r\n7\r\n", 0, 0, stats_file("2147483647", "7", "0")},
      {"ten digits", "2000000000\r\n1999999999\r\n", 0, 0, stats_file("2000000000", "1999999999", "99")},
      {"32-bit limits", "-2147483648\r\n2147483647\r\n", 0, 0, stats_file("-2147483648", "2147483647", "0")},
      {"beyond 32 bits", "99999999999\r\n-99999999999\r\n", 0, 0,
       stats_file("2147483647", "-2147483648", "-100")},
      {"total held at the 32-bit limit", "2147483640\r\n0\r\n", 20, 0, stats_file("2147483647", "0", "0")},
      {"a zero byte inside a line", std::string("12\0" "34\r\n56\r\n", 11), 0, 0, stats_file("12", "56", "466")},
  };
  for (const ReadCase& c : cases) {
    TestFolder folder;
    folder.write("karmu.til", c.old);
    const Outcome o = write_once(folder, c.in, c.out);
    EXPECT_EQ(o.file, c.expected) << c.name;
    EXPECT_EQ(o.errors, "") << c.name;
    EXPECT_TRUE(o.saved) << c.name;
  }
}

struct ReportCase {
  std::string old;
  int32_t in, out;
  std::string report;
};

TEST(Statistics, ReportTable) {
  const ReportCase cases[] = {
      // 500 in, 400 out: 80 %.
      {"", 500, 400,
       "Peliin sy\x94tetyt rahat:   500 mk     (   500 mk)\n"
       "Pelist\x84 voitetut rahat:  400 mk     (   400 mk)\n"
       "Palautusprosentti:        80 %      (    80 % )\n"},
      // More out than in: above 100 %.
      {"0\r\n0\r\n", 100, 130,
       "Peliin sy\x94tetyt rahat:   100 mk     (   100 mk)\n"
       "Pelist\x84 voitetut rahat:  130 mk     (   130 mk)\n"
       "Palautusprosentti:       130 %      (   130 % )\n"},
      // Nothing in this run: 0 % for the run, the lifetime percentage recomputed.
      {"100\r\n80\r\n55\r\n(dpros=3)\r\n", 0, 0,
       "Peliin sy\x94tetyt rahat:     0 mk     (   100 mk)\n"
       "Pelist\x84 voitetut rahat:    0 mk     (    80 mk)\n"
       "Palautusprosentti:         0 %      (    80 % )\n"},
      // Collected without putting anything in.
      {"", 0, 5,
       "Peliin sy\x94tetyt rahat:     0 mk     (     0 mk)\n"
       "Pelist\x84 voitetut rahat:    5 mk     (     5 mk)\n"
       "Palautusprosentti:         0 %      (     0 % )\n"},
      // Wide values widen their fields.
      {"123456789\r\n98765432\r\n", 100000, 99999,
       "Peliin sy\x94tetyt rahat:  100000 mk     (123556789 mk)\n"
       "Pelist\x84 voitetut rahat: 99999 mk     (98865431 mk)\n"
       "Palautusprosentti:        99 %      (    80 % )\n"},
      // No lifetime money in: 0 %.
      {"-50\r\n10\r\n", 10, 0,
       "Peliin sy\x94tetyt rahat:    10 mk     (   -40 mk)\n"
       "Pelist\x84 voitetut rahat:    0 mk     (    10 mk)\n"
       "Palautusprosentti:         0 %      (     0 % )\n"},
  };
  for (const ReportCase& c : cases) {
    TestFolder folder;
    if (!c.old.empty()) folder.write("karmu.til", c.old);
    const Outcome o = write_once(folder, c.in, c.out);
    EXPECT_EQ(o.report, c.report);
  }
}

TEST(Statistics, NothingPlayedStillRewritesTheFile) {
  TestFolder folder;
  folder.write("karmu.til", "100\n80\n55\n(dpros=3)\n");
  const Outcome o = write_once(folder, 0, 0);
  EXPECT_EQ(o.file, stats_file("100", "80", "80"));
}

// A disk that takes no byte, or that fills up part way: the old file stays whole, one line on
// standard error says so, and the report is printed all the same.
TEST(Statistics, FileThatCannotBeWrittenIsKeptWhole) {
  for (long fault : {0L, 1L, 5L, 12L, 20L}) {
    TestFolder folder;
    folder.write("karmu.til", WORKED_EXAMPLE_FILE);
    const Outcome o = write_once(folder, 20, 15, fault);
    EXPECT_EQ(o.file, WORKED_EXAMPLE_FILE) << "fault after " << fault << " bytes";
    EXPECT_EQ(o.errors, CANNOT_WRITE) << fault;
    EXPECT_EQ(o.report, WORKED_EXAMPLE_REPORT) << fault;
    EXPECT_FALSE(o.tempLeft) << fault;
    EXPECT_FALSE(o.saved) << fault;
  }
}

TEST(Statistics, FirstRunOnAFullDiskLeavesNoEmptyFile) {
  TestFolder folder;
  const Outcome o = write_once(folder, 20, 15, 0);
  EXPECT_FALSE(o.fileExists);
  EXPECT_FALSE(o.tempLeft);
  EXPECT_EQ(o.errors, CANNOT_WRITE);
  EXPECT_EQ(o.report.substr(0, 6), "Peliin");
}

// The new file cannot be created (a read-only disk): the old file stays whole, one line on
// standard error says why, and the report is printed all the same.
TEST(Statistics, TemporaryFileThatCannotBeCreated) {
  TestFolder folder;
  folder.write("karmu.til", WORKED_EXAMPLE_FILE);
  const Outcome o = write_once(folder, 20, 15, -1, [](pc::DosFiles& files) { files.fail_opening("karmXXXX.tmp", EROFS); });
  EXPECT_EQ(o.file, WORKED_EXAMPLE_FILE);
  EXPECT_EQ(o.errors, "karmu: cannot write the statistics file karmu.til: read-only file system\n");
  EXPECT_EQ(o.report, WORKED_EXAMPLE_REPORT);
  EXPECT_FALSE(o.tempLeft);
  EXPECT_FALSE(o.saved);
}

// Whatever stands under the names an earlier version or a stranger might use for the new file is
// neither written through nor trusted nor touched, and the file is saved all the same.
TEST(Statistics, NothingPlantedInTheFolderIsWrittenThrough) {
  TestFolder outside;
  outside.write("victim", "precious\n");
  const std::string victim = (outside / "victim").string();
  const std::function<void(const TestFolder&, const std::string&)> plants[] = {
      [&](const TestFolder& f, const std::string& n) { std::filesystem::create_symlink(victim, f / n); },
      [&](const TestFolder& f, const std::string& n) { std::filesystem::create_symlink(outside / "new", f / n); },
      [](const TestFolder& f, const std::string& n) { std::filesystem::create_directory(f / n); },
      [](const TestFolder& f, const std::string& n) { ASSERT_EQ(::mkfifo((f / n).c_str(), 0600), 0); },
      [](const TestFolder& f, const std::string& n) { f.write(n, "9999\r\n9999\r\n"); },
  };
  for (const char* name : {"karmu.tmp", "karmXXXX.tmp", "KARMU.TMP", "karmu.til.tmp"}) {
    for (size_t k = 0; k < std::size(plants); ++k) {
      TestFolder folder;
      folder.write("karmu.til", WORKED_EXAMPLE_FILE);
      plants[k](folder, name);
      const auto planted = std::filesystem::symlink_status(folder / name).type();
      const std::string plantedBytes = bytes_of_file(folder, name);
      const Outcome o = write_once(folder, 20, 15);
      EXPECT_EQ(o.file, stats_file("120", "95", "79")) << name << " " << k;
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(folder / "karmu.til"))) << name;
      EXPECT_EQ(o.errors, "") << name << " " << k;
      EXPECT_TRUE(o.saved) << name << " " << k;
      EXPECT_FALSE(o.tempLeft) << name << " " << k;
      EXPECT_EQ(std::filesystem::symlink_status(folder / name).type(), planted) << name << " " << k;
      EXPECT_EQ(bytes_of_file(folder, name), plantedBytes) << name << " " << k;
      EXPECT_EQ(outside.read("victim"), "precious\n");
      EXPECT_FALSE(std::filesystem::exists(outside / "new"));
    }
  }
}

struct UnreadableCase {
  const char* name;
  std::function<void(const TestFolder&)> make;  // puts it in place of karmu.til
  std::function<void(pc::DosFiles&)> fault;
  std::string why;
};

// A statistics file that is there but cannot be read is never replaced: one line on standard
// error, the file left as it was, the report printed (with this run's money alone), and the run
// ends as not saved. (Tests run as root, for whom file permissions do not count: the permission
// case is an injected fault of the files unit, as the host gives it for a file without read
// permission.)
TEST(Statistics, FileThatCannotBeReadIsNeverReplaced) {
  const UnreadableCase cases[] = {
      {"a folder", [](const TestFolder& f) { std::filesystem::create_directories(f / "karmu.til" / "inside"); }, {},
       "a folder, not a file"},
      {"a FIFO", [](const TestFolder& f) { ASSERT_EQ(::mkfifo((f / "karmu.til").c_str(), 0600), 0); }, {},
       "a FIFO, not a file"},
      {"a link to /dev/zero", [](const TestFolder& f) { std::filesystem::create_symlink("/dev/zero", f / "karmu.til"); },
       {}, "a device, not a file"},
      {"a link to a folder", [](const TestFolder& f) { std::filesystem::create_directory_symlink(f.path(), f / "karmu.til"); },
       {}, "a folder, not a file"},
      {"no read permission", [](const TestFolder& f) { f.write("karmu.til", WORKED_EXAMPLE_FILE); },
       [](pc::DosFiles& files) { files.fail_opening("karmu.til", EACCES); }, "permission denied"},
  };
  for (const UnreadableCase& c : cases) {
    TestFolder folder;
    c.make(folder);
    const auto before = std::filesystem::symlink_status(folder / "karmu.til").type();
    const std::string bytes = bytes_of_file(folder, "karmu.til");
    const Outcome o = write_once(folder, 20, 15, -1, c.fault);
    EXPECT_EQ(std::filesystem::symlink_status(folder / "karmu.til").type(), before) << c.name;
    if (before == std::filesystem::file_type::directory) {
      EXPECT_TRUE(std::filesystem::is_directory(folder / "karmu.til" / "inside"));
    }
    EXPECT_EQ(bytes_of_file(folder, "karmu.til"), bytes) << c.name;
    EXPECT_EQ(o.errors, cannot_read(c.why)) << c.name;
    EXPECT_FALSE(o.saved) << c.name;
    EXPECT_FALSE(o.tempLeft) << c.name;
    EXPECT_EQ(o.report,
              "Peliin sy\x94tetyt rahat:    20 mk     (    20 mk)\n"
              "Pelist\x84 voitetut rahat:   15 mk     (    15 mk)\n"
              "Palautusprosentti:        75 %      (    75 % )\n")
        << c.name;
  }
  if (::geteuid() != 0) {
    // Where permissions count, the real thing gives the same.
    TestFolder folder;
    folder.write("karmu.til", WORKED_EXAMPLE_FILE);
    std::filesystem::permissions(folder / "karmu.til", std::filesystem::perms::none);
    const Outcome o = write_once(folder, 20, 15);
    std::filesystem::permissions(folder / "karmu.til", std::filesystem::perms::owner_all);
    EXPECT_EQ(folder.read("karmu.til"), WORKED_EXAMPLE_FILE);
    EXPECT_EQ(o.errors, cannot_read("permission denied"));
  }
}

// karmu.til as a link the player made: its totals are read through it, but nothing is written
// through a link, so it and the file it names stay as they were and the line says why. A link
// to nothing reads as no file and is not followed either.
TEST(Statistics, StatisticsFileThatIsALinkIsReadButNotReplaced) {
  const std::string NOT_WRITTEN =
      "karmu: cannot write the statistics file karmu.til: a symbolic link, which is never written through\n";
  {
    TestFolder folder, elsewhere;
    elsewhere.write("mine.til", WORKED_EXAMPLE_FILE);
    std::filesystem::create_symlink(elsewhere / "mine.til", folder / "karmu.til");
    const Outcome o = write_once(folder, 20, 15);
    EXPECT_EQ(o.report, WORKED_EXAMPLE_REPORT);
    EXPECT_EQ(o.errors, NOT_WRITTEN);
    EXPECT_FALSE(o.saved);
    EXPECT_FALSE(o.tempLeft);
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "karmu.til"));
    EXPECT_EQ(elsewhere.read("mine.til"), WORKED_EXAMPLE_FILE);
  }
  {
    TestFolder folder, elsewhere;
    std::filesystem::create_symlink(elsewhere / "made.til", folder / "karmu.til");
    const Outcome o = write_once(folder, 20, 15);
    EXPECT_EQ(o.errors, NOT_WRITTEN);
    EXPECT_FALSE(o.saved);
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "made.til"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "karmu.til"));
  }
}

int32_t crashIn = 0;
int32_t crashOut = 0;

int statistics_program(int, char**) {
  reset_program_state();
  machineState.moneyIn = crashIn;
  machineState.moneyOut = crashOut;
  return write_statistics() ? 0 : STATUS_STATISTICS_NOT_SAVED;
}

// The power goes while the new file is being written: the old one is still there, whole, and the
// next run counts on from it.
TEST(Statistics, CrashDuringTheWriteLeavesTheOldFileWhole) {
  for (long fault : {0L, 1L, 3L, 4L, 9L, 15L, 23L}) {
    TestFolder folder;
    folder.write("karmu.til", WORKED_EXAMPLE_FILE);
    pc::HeadlessHost m;
    m.pc().files().set_working_folder(folder.path());
    crashIn = 20;
    crashOut = 15;
    m.pc().files().set_write_fault(fault, true);
    EXPECT_EQ(m.run_program(statistics_program, {}), pc::STATUS_CRASHED) << fault;
    EXPECT_EQ(folder.read("karmu.til"), WORKED_EXAMPLE_FILE) << fault;
    // What the crash left of its new file, under a name of its own.
    std::set<std::string> leftover = names_in(folder);
    leftover.erase("karmu.til");
    ASSERT_EQ(leftover.size(), 1u) << fault;
    const std::string leftoverBytes = folder.read(*leftover.begin());

    m.pc().files().set_write_fault(-1, false);
    crashIn = 1;
    crashOut = 2;
    EXPECT_EQ(m.run_program(statistics_program, {}), 0);
    EXPECT_EQ(folder.read("karmu.til"), stats_file("101", "82", "81")) << fault;
    EXPECT_FALSE(std::filesystem::exists(folder / "karmu.tmp"));
    // The leftover is never trusted: not read, not reused, not put in place.
    std::set<std::string> now = names_in(folder);
    now.erase("karmu.til");
    EXPECT_EQ(now, leftover) << fault;
    EXPECT_EQ(folder.read(*leftover.begin()), leftoverBytes) << fault;
  }
}

// A crash after the last byte but before the new file is put in place also keeps the old one.
TEST(Statistics, CrashAtTheLastByte) {
  TestFolder folder;
  folder.write("karmu.til", WORKED_EXAMPLE_FILE);
  const size_t newLength = stats_file("120", "95", "79").size();
  pc::HeadlessHost m;
  m.pc().files().set_working_folder(folder.path());
  crashIn = 20;
  crashOut = 15;
  m.pc().files().set_write_fault(static_cast<long>(newLength) - 1, true);
  EXPECT_EQ(m.run_program(statistics_program, {}), pc::STATUS_CRASHED);
  EXPECT_EQ(folder.read("karmu.til"), WORKED_EXAMPLE_FILE);
  // Exactly enough room: the write goes through.
  m.pc().files().set_write_fault(static_cast<long>(newLength), true);
  EXPECT_EQ(m.run_program(statistics_program, {}), 0);
  EXPECT_EQ(folder.read("karmu.til"), stats_file("120", "95", "79"));
}

// The player closes the window while the statistics are being updated: the close comes once, at
// any service call of the update, and the file still gets this run's money exactly once, with
// nothing left beside it; only the report may be cut short.
TEST(Statistics, CloseDuringTheUpdateSavesTheRunOnce) {
  pc::HeadlessHost probe;
  TestFolder probeFolder;
  probeFolder.write("karmu.til", WORKED_EXAMPLE_FILE);
  probe.pc().files().set_working_folder(probeFolder.path());
  crashIn = 20;
  crashOut = 15;
  ASSERT_EQ(probe.run_program(statistics_program, {}), 0);
  const pc::Clocks whole = probe.now();
  for (pc::Clocks t = 0; t <= whole; ++t) {
    TestFolder folder;
    folder.write("karmu.til", WORKED_EXAMPLE_FILE);
    pc::HeadlessHost m;
    m.pc().files().set_working_folder(folder.path());
    m.close_at(t);
    EXPECT_EQ(m.run_program(statistics_program, {}), 0) << t;
    EXPECT_EQ(folder.read("karmu.til"), stats_file("120", "95", "79")) << t;
    EXPECT_EQ(names_in(folder), std::set<std::string>{"karmu.til"}) << t;
    EXPECT_EQ(m.pc().runtime().console_errors(), "") << t;
    EXPECT_EQ(WORKED_EXAMPLE_REPORT.rfind(m.pc().runtime().console_output(), 0), 0u) << t;
  }
}

}  // namespace

// The statistics file where things go wrong under the game: reads that fail, files no game wrote,
// two copies of the game saving into one folder at once, a folder that cannot be synced.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <algorithm>
#include <string>

#include "game/statistics_cases.h"
#include "platform/pc/host_files.h"

namespace {

using namespace statistics_cases;

const std::string RUN_ALONE_REPORT =
    "Peliin sy\x94tetyt rahat:    20 mk     (    20 mk)\n"
    "Pelist\x84 voitetut rahat:   15 mk     (    15 mk)\n"
    "Palautusprosentti:        75 %      (    75 % )\n";

// A read that fails anywhere in the two lines read back leaves the file as it was, says so in
// one line and ends the run as not saved; the report shows this run's money alone.
TEST(StatisticsShared, ReadErrorAtEachReadLeavesTheFile) {
  // "100\r\n80\r\n": the bytes the totals are read from; the fault comes before byte n.
  for (long n : {0L, 1L, 3L, 4L, 5L, 7L, 8L}) {
    TestFolder folder;
    folder.write("karmu.til", WORKED_EXAMPLE_FILE);
    const Outcome o = write_once(folder, 20, 15, -1, [n](pc::DosFiles& files) { files.fail_reading("karmu.til", EIO, n); });
    EXPECT_EQ(o.file, WORKED_EXAMPLE_FILE) << n;
    EXPECT_EQ(o.errors, cannot_read("input/output error")) << n;
    EXPECT_FALSE(o.saved) << n;
    EXPECT_FALSE(o.tempLeft) << n;
    EXPECT_EQ(o.report, RUN_ALONE_REPORT) << n;
  }
  // Past the two lines nothing more is read, so a fault there changes nothing.
  TestFolder folder;
  folder.write("karmu.til", WORKED_EXAMPLE_FILE);
  const Outcome o = write_once(folder, 20, 15, -1, [](pc::DosFiles& files) { files.fail_reading("karmu.til", EIO, 9); });
  EXPECT_EQ(o.file, stats_file("120", "95", "79"));
  EXPECT_TRUE(o.saved);
}

// A statistics file longer than any the game writes is damaged: refused at once, whatever its
// size, and left as it is. One at the bound is still read.
TEST(StatisticsShared, OverlongFileIsRefusedAtOnce) {
  const std::string tooLong = cannot_read("longer than 4096 bytes, which no statistics file is");
  struct Case {
    const char* name;
    off_t size;  // blanks after "100" on the first line, to this size
    bool refused;
  };
  const Case cases[] = {{"at the bound", 4096, false}, {"one byte more", 4097, true}, {"100 MB", 100L << 20, true}};
  for (const Case& c : cases) {
    TestFolder folder;
    folder.write("karmu.til", "100");
    {
      const std::string rest = "\r\n80\r\n";
      const int fd = ::open((folder / "karmu.til").c_str(), O_WRONLY | O_APPEND);
      ASSERT_GE(fd, 0);
      const std::string blanks(static_cast<size_t>(std::min<off_t>(c.size, 8192)) - 3 - rest.size(), ' ');
      ASSERT_EQ(::write(fd, blanks.data(), blanks.size()), static_cast<ssize_t>(blanks.size()));
      if (c.size > 8192) {
        ASSERT_EQ(::ftruncate(fd, c.size - static_cast<off_t>(rest.size())), 0);  // the rest of the blanks, as zeros
      }
      ASSERT_EQ(::write(fd, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
      ::close(fd);
    }
    ASSERT_EQ(std::filesystem::file_size(folder / "karmu.til"), static_cast<uintmax_t>(c.size)) << c.name;
    const Outcome o = write_once(folder, 20, 15);
    EXPECT_EQ(o.saved, !c.refused) << c.name;
    EXPECT_EQ(o.errors, c.refused ? tooLong : "") << c.name;
    if (c.refused) {
      EXPECT_EQ(std::filesystem::file_size(folder / "karmu.til"), static_cast<uintmax_t>(c.size)) << c.name;
      EXPECT_EQ(o.report, RUN_ALONE_REPORT) << c.name;
      EXPECT_LT(o.took, pc::clocks_from_ms(100)) << c.name;
    } else {
      EXPECT_EQ(o.file, stats_file("120", "95", "79")) << c.name;
    }
    EXPECT_FALSE(o.tempLeft) << c.name;
  }
}

// The new file takes the mode the player gave the old one.
TEST(StatisticsShared, FileKeepsItsMode) {
  for (mode_t mode : {0600u, 0640u, 0644u, 0400u}) {
    TestFolder folder;
    folder.write("karmu.til", WORKED_EXAMPLE_FILE);
    ASSERT_EQ(::chmod((folder / "karmu.til").c_str(), mode), 0);
    const Outcome o = write_once(folder, 20, 15);
    EXPECT_TRUE(o.saved) << std::oct << mode;
    struct stat st {};
    ASSERT_EQ(::stat((folder / "karmu.til").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
  }
}

// A folder that cannot be synced after the rename: the file has its new content and name, so
// the run counts as saved, and a line says what may still be lost.
TEST(StatisticsShared, FolderThatCannotBeSyncedIsTold) {
  TestFolder folder;
  folder.write("karmu.til", WORKED_EXAMPLE_FILE);
  const Outcome o = write_once(folder, 20, 15, -1, [](pc::DosFiles& files) { files.fail_syncing_folder(EIO); });
  EXPECT_TRUE(o.saved);
  EXPECT_EQ(o.file, stats_file("120", "95", "79"));
  EXPECT_EQ(o.errors, "karmu: cannot sync the folder " + folder.path().string() +
                          " after renaming karmu.til (input/output error): the new file has its name, but a power "
                          "cut now could still lose it\n");
  EXPECT_FALSE(o.tempLeft);
}

// The lock beside the file is never taken through a link: the save is refused and nothing that
// the link names changes.
TEST(StatisticsShared, LockThatIsALinkIsRefused) {
  TestFolder folder;
  folder.write("karmu.til", WORKED_EXAMPLE_FILE);
  folder.write("precious", "keep");
  std::filesystem::create_symlink(folder / "precious", folder / "karmu.til.lock");
  const Outcome o = write_once(folder, 20, 15);
  EXPECT_FALSE(o.saved);
  EXPECT_EQ(o.errors, cannot_read("its lock file karmu.til.lock: a symbolic link, which is never written through"));
  EXPECT_EQ(o.file, WORKED_EXAMPLE_FILE);
  EXPECT_EQ(folder.read("precious"), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "karmu.til.lock"));
}

// A copy that holds the lock for longer than another waits: the waiting one leaves the file as
// it is and says why.
TEST(StatisticsShared, ALockHeldTooLongIsTold) {
  TestFolder folder;
  folder.write("karmu.til", WORKED_EXAMPLE_FILE);
  pc::HostFailure why;
  const int held = pc::take_lock(folder / "karmu.til.lock", std::chrono::milliseconds(0), why);
  ASSERT_GE(held, 0) << why.text;
  const Outcome o = write_once(folder, 20, 15, -1, [](pc::DosFiles& files) {
    files.set_lock_patience(std::chrono::milliseconds(200));
  });
  EXPECT_FALSE(o.saved);
  EXPECT_EQ(o.errors, cannot_read("its lock file karmu.til.lock: another copy of the game held it for longer than 0.2 s"));
  EXPECT_EQ(o.file, WORKED_EXAMPLE_FILE);
  pc::release_lock(folder / "karmu.til.lock", held);
  EXPECT_EQ(names_in(folder), std::set<std::string>{"karmu.til"});
}

// One copy of the game as its own process: waits for the start signal, then saves a run.
pid_t start_copy(const TestFolder& folder, int startPipe, int32_t moneyIn, int32_t moneyOut) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  pc::HeadlessHost m;
  m.pc().files().set_working_folder(folder.path());
  // The rename slowed as a busy disk slows its syncs: without the lock both copies would read
  // the same old totals.
  m.pc().files().delay_renames(std::chrono::milliseconds(3));
  reset_program_state();
  machineState.moneyIn = static_cast<int16_t>(moneyIn);
  machineState.moneyOut = static_cast<int16_t>(moneyOut);
  char go = 0;
  if (::read(startPipe, &go, 1) != 1) ::_exit(3);
  ::_exit(write_statistics() ? 0 : 1);
}

// Two copies saving into one folder at the same moment: the file ends with the money of both
// runs, every time.
TEST(StatisticsShared, TwoCopiesSavingAtOnceLoseNothing) {
  TestFolder folder;
  folder.write("karmu.til", WORKED_EXAMPLE_FILE);
  int32_t in = 100, out = 80;
  for (int round = 0; round < 100; ++round) {
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    const pid_t a = start_copy(folder, start[0], 5, 1);
    const pid_t b = start_copy(folder, start[0], 1, 2);
    ASSERT_EQ(::write(start[1], "go", 2), 2);
    ::close(start[0]);
    ::close(start[1]);
    int statusA = -1, statusB = -1;
    ASSERT_EQ(::waitpid(a, &statusA, 0), a);
    ASSERT_EQ(::waitpid(b, &statusB, 0), b);
    EXPECT_EQ(statusA, 0) << round;
    EXPECT_EQ(statusB, 0) << round;
    in += 6;
    out += 3;
    ASSERT_EQ(folder.read("karmu.til"), stats_file(std::to_string(in), std::to_string(out), std::to_string(out * 100 / in)))
        << round;
  }
  EXPECT_EQ(names_in(folder), std::set<std::string>{"karmu.til"});
}

}  // namespace

// The DOS files: text mode, files left open at the end, write faults; against hostile folders:
// only regular files are opened, nothing blocks, nothing is written through a link, a unique file
// never takes a name that is there, rename replaces only a regular file; and the two layers: reads
// in the player's folder, then the data folder; writes, renames and removals in the player's
// folder alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "support/test_folder.h"

namespace {

namespace fs = std::filesystem;
using pc::FileError;

// An open that blocks (a FIFO waiting for its other end) ends the test process instead of
// hanging it.
class NoHang {
 public:
  NoHang() { ::alarm(20); }
  ~NoHang() { ::alarm(0); }
};

std::string read_all(const char* name) {
  pc::File* f = pc::fopen(name, "rb");
  if (f == nullptr) return "<" + std::string(pc::file_error_text()) + ">";
  std::string bytes;
  for (int c; (c = pc::fgetc(f)) >= 0;) bytes += static_cast<char>(c);
  pc::fclose(f);
  return bytes;
}

bool write_all(const char* name, const std::string& bytes) {
  pc::File* f = pc::fopen(name, "wb");
  if (f == nullptr) return false;
  for (char c : bytes) pc::fputc(static_cast<unsigned char>(c), f);
  return pc::fclose(f) == 0;
}

// Everything in a folder: name to kind and, for a regular file, its bytes.
std::map<std::string, std::string> contents(const fs::path& folder) {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::directory_iterator(folder)) {
    const auto type = fs::symlink_status(e.path()).type();
    std::string what = type == fs::file_type::directory ? "folder" : "kind " + std::to_string(static_cast<int>(type));
    if (type == fs::file_type::regular) {
      std::ifstream in(e.path(), std::ios::binary);
      what = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else if (type == fs::file_type::symlink) {
      what = "link to " + fs::read_symlink(e.path()).string();
    }
    all[e.path().filename()] = what;
  }
  return all;
}

void make_socket(const fs::path& p) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(p.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, p.c_str());
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(s);
}

const std::string LINK_TEXT = "a symbolic link, which is never written through";

// What stands under a name, and what reading it and writing it give.
struct Hostile {
  const char* what;
  std::function<void(const fs::path& at, const fs::path& outside)> make;
  FileError readError;  // NONE: it reads as the outside file
  std::string readText;
  std::string writeText;
};

const Hostile HOSTILES[] = {
    {"a folder", [](const fs::path& p, const fs::path&) { fs::create_directory(p); }, FileError::NOT_A_FILE,
     "a folder, not a file", "a folder, not a file"},
    {"a FIFO", [](const fs::path& p, const fs::path&) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
     FileError::NOT_A_FILE, "a FIFO, not a file", "a FIFO, not a file"},
    {"a socket", [](const fs::path& p, const fs::path&) { make_socket(p); }, FileError::NOT_A_FILE,
     "a socket, not a file", "a socket, not a file"},
    {"a link to /dev/zero", [](const fs::path& p, const fs::path&) { fs::create_symlink("/dev/zero", p); },
     FileError::NOT_A_FILE, "a device, not a file", LINK_TEXT},
    {"a link to a folder", [](const fs::path& p, const fs::path& o) { fs::create_directory_symlink(o, p); },
     FileError::NOT_A_FILE, "a folder, not a file", LINK_TEXT},
    {"a link to a file outside", [](const fs::path& p, const fs::path& o) { fs::create_symlink(o / "victim", p); },
     FileError::NONE, "", LINK_TEXT},
    {"a link to nothing", [](const fs::path& p, const fs::path& o) { fs::create_symlink(o / "nothing", p); },
     FileError::NOT_FOUND, "", LINK_TEXT},
};

class DosFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    outside.write("victim", "precious");
    m.pc().files().set_folders(player.path(), data.path());
  }
  // Runs `check` once for every hostile thing, each planted under `name` in a working folder of
  // its own (with `alongside` written there first), and checks that the outside is untouched.
  void in_hostile_folders(const char* name, const std::function<void(const Hostile&, const TestFolder&)>& check,
                          const char* alongside = nullptr) {
    NoHang guard;
    for (const Hostile& h : HOSTILES) {
      TestFolder folder;
      m.pc().files().set_working_folder(folder.path());
      if (alongside) folder.write(alongside, "new");
      h.make(folder / name, outside.path());
      check(h, folder);
      EXPECT_EQ(contents(outside.path()), (std::map<std::string, std::string>{{"victim", "precious"}})) << h.what;
    }
    m.pc().files().set_folders(player.path(), data.path());
  }

  TestFolder player, data, outside;
  pc::HeadlessHost m;
};

TEST_F(DosFilesTest, ReadsOnlyRegularFilesAndNeverWaits) {
  in_hostile_folders("PIC.PCX", [](const Hostile& h, const TestFolder&) {
    const std::string got = read_all("pic.pcx");
    if (h.readError == FileError::NONE) {
      EXPECT_EQ(got, "precious") << h.what;  // a player's link to a file is read through
      return;
    }
    EXPECT_EQ(pc::file_error(), h.readError) << h.what;
    if (!h.readText.empty()) {
      EXPECT_EQ(got, "<" + h.readText + ">") << h.what;
    }
  });
}

TEST_F(DosFilesTest, WritesNothingButRegularFilesAndNeverThroughALink) {
  in_hostile_folders("OUT.PCX", [](const Hostile& h, const TestFolder& folder) {
    const auto before = contents(folder.path());
    EXPECT_EQ(pc::fopen("out.pcx", "wb"), nullptr) << h.what;
    EXPECT_EQ(pc::file_error_text(), h.writeText) << h.what;
    EXPECT_EQ(pc::fopen("OUT.PCX", "wt"), nullptr) << h.what;
    EXPECT_EQ(contents(folder.path()), before) << h.what;
  });
  // A FIFO that has a reader would take the bytes: it is refused all the same.
  NoHang guard;
  TestFolder folder;
  m.pc().files().set_working_folder(folder.path());
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  const int reader = ::open((folder / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(pc::fopen("pipe", "wb"), nullptr);
  EXPECT_EQ(pc::file_error(), FileError::NOT_A_FILE);
  ::close(reader);
  // A regular file is emptied and written anew.
  folder.write("old.txt", "a longer old content");
  ASSERT_TRUE(write_all("OLD.TXT", "new"));
  EXPECT_EQ(folder.read("old.txt"), "new");
}

TEST_F(DosFilesTest, UniqueFileTakesOnlyAFreeNameInThePlayersFolder) {
  char first[] = "karmXXXX.tmp";
  pc::File* f = pc::fopen_unique(first, "wt");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(pc::fprintf(f, "1\n"), 2);
  EXPECT_EQ(pc::fflush(f), 0);
  EXPECT_EQ(player.read(first), "1\r\n");  // flushed: on the disk before the close
  EXPECT_EQ(pc::fclose(f), 0);
  EXPECT_EQ(std::string(first).substr(0, 4), "karm");
  EXPECT_EQ(std::string(first).substr(8), ".tmp");
  EXPECT_EQ(std::string(first).find('X'), std::string::npos);
  char second[] = "karmXXXX.tmp";
  f = pc::fopen_unique(second, "wb");
  ASSERT_NE(f, nullptr);
  pc::fclose(f);
  EXPECT_STRNE(first, second);
  EXPECT_EQ(contents(data.path()).size(), 0u);

  // Every name the pattern can give is taken by something hostile: none of them is opened.
  char one[] = "kX.tmp";
  const std::string letters = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (size_t i = 0; i < letters.size(); ++i) {
    const fs::path p = player / ("k" + letters.substr(i, 1) + ".tmp");
    if (i % 2) {
      fs::create_symlink(outside / "victim", p);
    } else {
      fs::create_symlink(outside / ("new" + std::to_string(i)), p);
    }
  }
  EXPECT_EQ(pc::fopen_unique(one, "wb"), nullptr);
  EXPECT_EQ(pc::file_error_text(), std::string("file exists"));
  EXPECT_EQ(contents(outside.path()), (std::map<std::string, std::string>{{"victim", "precious"}}));

  // A pattern without "X"s, and a mode for reading, are refused and the pattern kept.
  char plain[] = "karmu.tmp";
  EXPECT_EQ(pc::fopen_unique(plain, "wb"), nullptr);
  EXPECT_STREQ(plain, "karmu.tmp");
  char reading[] = "karmXXXX.tmp";
  EXPECT_EQ(pc::fopen_unique(reading, "rb"), nullptr);
  EXPECT_STREQ(reading, "karmXXXX.tmp");
}

TEST_F(DosFilesTest, RenameReplacesOnlyARegularFile) {
  in_hostile_folders(
      "karmu.til",
      [](const Hostile& h, const TestFolder& folder) {
        const auto before = contents(folder.path());
        EXPECT_EQ(pc::rename("new.tmp", "KARMU.TIL"), -1) << h.what;
        EXPECT_EQ(pc::file_error_text(), h.writeText) << h.what;
        EXPECT_EQ(contents(folder.path()), before) << h.what;
        // Nor is anything but a regular file moved onto a name.
        EXPECT_EQ(pc::rename("karmu.til", "moved"), -1) << h.what;
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "moved"))) << h.what;
      },
      "new.tmp");
  // Over a regular file of the name in another case: that file is replaced, no second one made.
  player.write("KARMU.TIL", "old");
  player.write("new.tmp", "new");
  EXPECT_EQ(pc::rename("new.tmp", "karmu.til"), 0);
  EXPECT_EQ(contents(player.path()), (std::map<std::string, std::string>{{"KARMU.TIL", "new"}}));
  EXPECT_EQ(pc::rename("missing", "karmu.til"), -1);
  EXPECT_EQ(pc::file_error(), FileError::NOT_FOUND);
}

TEST_F(DosFilesTest, RemoveTakesAFileOrALinkButNeverAFolder) {
  fs::create_directory(player / "folder");
  fs::create_symlink(outside / "victim", player / "link");
  player.write("file", "x");
  EXPECT_EQ(pc::remove("FOLDER"), -1);
  EXPECT_EQ(pc::file_error_text(), std::string("a folder, not a file"));
  EXPECT_EQ(pc::remove("link"), 0);
  EXPECT_EQ(pc::remove("file"), 0);
  EXPECT_EQ(contents(player.path()), (std::map<std::string, std::string>{{"folder", "folder"}}));
  EXPECT_EQ(outside.read("victim"), "precious");
}

TEST_F(DosFilesTest, ReadsLookInThePlayersFolderThenInTheDataFolder) {
  data.write("KARMU_A.PCX", "data a");
  data.write("karmu_b.pcx", "data b");
  player.write("KARMU_B.PCX", "player b");  // shadows the data file, whatever the case of either
  fs::create_directory(player / "karmu_c.pcx");
  data.write("KARMU_C.PCX", "data c");
  EXPECT_EQ(read_all("karmu_a.pcx"), "data a");
  EXPECT_EQ(read_all("karmu_b.pcx"), "player b");
  // What stands in the player's folder shadows the data file even when it cannot be read.
  EXPECT_EQ(read_all("KARMU_C.PCX"), "<a folder, not a file>");
  EXPECT_EQ(read_all("KARMU_D.PCX"), "<no such file in " + player.path().string() + " or in " + data.path().string() + ">");
  EXPECT_EQ(pc::file_error(), FileError::NOT_FOUND);
  // One folder for both: the text names it once.
  m.pc().files().set_working_folder(data.path());
  EXPECT_EQ(m.pc().files().data_folder(), data.path());
  EXPECT_EQ(read_all("KARMU_D.PCX"), "<no such file in " + data.path().string() + ">");
}

TEST_F(DosFilesTest, ALanguageLayerIsReadAfterThePlayersFolderAndBeforeTheDataFolderAndNeverWritten) {
  TestFolder language;
  m.pc().files().set_language_folder(language.path());
  data.write("KARMU_A.PCX", "finnish a");
  data.write("KARMU_B.PCX", "finnish b");
  data.write("karmu.wav", "tune");
  language.write("karmu_a.pcx", "english a");
  language.write("KARMU_B.PCX", "english b");
  player.write("KARMU_B.PCX", "player b");
  EXPECT_EQ(read_all("KARMU_A.PCX"), "english a");  // any case, as in the other layers
  EXPECT_EQ(read_all("KARMU_B.PCX"), "player b");
  EXPECT_EQ(read_all("KARMU.WAV"), "tune");  // what the layer lacks comes from the data folder
  // A write goes to the player's folder; the layer keeps its file.
  ASSERT_TRUE(write_all("KARMU_A.PCX", "x"));
  EXPECT_EQ(player.read("KARMU_A.PCX"), "x");
  EXPECT_EQ(language.read("karmu_a.pcx"), "english a");
  // Without the layer the data folder is read again.
  m.pc().files().set_language_folder({});
  EXPECT_EQ(pc::remove("KARMU_A.PCX"), 0);
  EXPECT_EQ(read_all("KARMU_A.PCX"), "finnish a");
}

// A host that makes the data files when first needed is told every name opened for reading, as the
// program gives it, before it is looked for; writes tell it nothing.
TEST_F(DosFilesTest, AReadTellsItsNameFirstSoThatTheFileCanBeMadeThen) {
  std::vector<std::string> told;
  m.pc().files().before_reading([&](const char* name) {
    told.emplace_back(name);
    if (std::string(name) == "KARMU_E.PCX") data.write("karmu_e.pcx", "made just now");
  });
  EXPECT_EQ(read_all("KARMU_E.PCX"), "made just now");
  EXPECT_EQ(read_all("nothing.txt"), "<no such file in " + player.path().string() + " or in " + data.path().string() + ">");
  ASSERT_TRUE(write_all("karmu.til", "1\n"));
  EXPECT_EQ(read_all("KARMU.TIL"), "1\n");
  EXPECT_EQ(told, (std::vector<std::string>{"KARMU_E.PCX", "nothing.txt", "KARMU.TIL"}));
  m.pc().files().before_reading(nullptr);
  EXPECT_EQ(read_all("KARMU_E.PCX"), "made just now");
  EXPECT_EQ(told.size(), 3u);
}

TEST_F(DosFilesTest, WritesRenamesAndRemovalsActInThePlayersFolderAlone) {
  data.write("KARMU_A.PCX", "data a");
  data.write("karmu.til", "data til");
  const auto dataBefore = contents(data.path());
  ASSERT_TRUE(write_all("KARMU_A.PCX", "player a"));
  EXPECT_EQ(read_all("KARMU_A.PCX"), "player a");
  EXPECT_EQ(pc::rename("KARMU_A.PCX", "karmu.til"), 0);
  EXPECT_EQ(pc::remove("karmu.til"), 0);
  // Now only the data folder's names are left: they are neither renamed nor removed.
  EXPECT_EQ(pc::rename("KARMU_A.PCX", "moved"), -1);
  EXPECT_EQ(pc::remove("karmu.til"), -1);
  EXPECT_EQ(pc::file_error(), FileError::NOT_FOUND);
  char temp[] = "karmXXXX.tmp";
  pc::File* f = pc::fopen_unique(temp, "wb");
  ASSERT_NE(f, nullptr);
  pc::fclose(f);
  EXPECT_TRUE(fs::is_regular_file(player / temp));
  EXPECT_EQ(contents(data.path()), dataBefore);
  EXPECT_EQ(read_all("karmu.til"), "data til");
}

TEST_F(DosFilesTest, InjectedOpenFaultAndTheKeptError) {
  player.write("karmu.til", "1\n");
  m.pc().files().fail_opening("KARMU.til", EACCES);
  EXPECT_EQ(read_all("karmu.til"), "<permission denied>");
  EXPECT_EQ(pc::file_error(), FileError::NO_ACCESS);
  EXPECT_EQ(pc::fopen("karmu.til", "wb"), nullptr);
  // A later success keeps the error, as errno does.
  ASSERT_TRUE(write_all("other", "2"));
  EXPECT_EQ(pc::file_error(), FileError::NO_ACCESS);
  m.pc().files().fail_opening("karmu.til", 0);
  EXPECT_EQ(read_all("karmu.til"), "1\n");
  EXPECT_EQ(pc::file_error(), FileError::NO_ACCESS);
  // A full disk says so.
  m.pc().files().set_write_fault(0, false);
  pc::File* f = pc::fopen("full", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(pc::fputc('x', f), -1);
  EXPECT_EQ(pc::file_error(), FileError::DISK_FULL);
  EXPECT_EQ(pc::file_error_text(), std::string("no space left on device"));
  pc::fclose(f);
}

TEST(Files, TextModeWritesCrLfAndReadsBothLineEnds) {
  TestFolder folder;
  pc::HeadlessHost m;
  m.pc().files().set_working_folder(folder.path());
  pc::File* f = pc::fopen("notes.txt", "wt");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(pc::fprintf(f, "%ld\n%d\n", 120L, 79), 7);
  EXPECT_EQ(pc::fclose(f), 0);
  EXPECT_EQ(folder.read("notes.txt"), "120\r\n79\r\n");

  folder.write("unix.txt", "5\n6");
  f = pc::fopen("UNIX.TXT", "rt");  // names are not case-sensitive
  ASSERT_NE(f, nullptr);
  char line[16];
  ASSERT_NE(pc::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "5\n");
  ASSERT_NE(pc::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "6");
  EXPECT_EQ(pc::fgets(line, sizeof line, f), nullptr);
  pc::fclose(f);
  EXPECT_EQ(pc::fopen("missing.txt", "rb"), nullptr);
}

TEST(Files, AFileLeftOpenIsClosedWithTheVirtualPc) {
  TestFolder folder;
  {
    pc::HeadlessHost m;
    m.pc().files().set_working_folder(folder.path());
    pc::File* f = pc::fopen("open.txt", "wt");
    ASSERT_NE(f, nullptr);
    pc::fprintf(f, "kept\n");
  }
  EXPECT_EQ(folder.read("open.txt"), "kept\r\n");
}

TEST(Files, WriteFaultsFailOrCrash) {
  TestFolder folder;
  pc::HeadlessHost m;
  m.pc().files().set_working_folder(folder.path());
  m.pc().files().set_write_fault(3, false);
  pc::File* f = pc::fopen("a.txt", "wb");
  EXPECT_EQ(pc::fprintf(f, "hello"), -1);
  pc::fclose(f);
  EXPECT_EQ(folder.read("a.txt"), "hel");
  m.pc().files().set_write_fault(2, true);
  const int status = m.run_program(
      [](int, char**) -> int {
        pc::File* g = pc::fopen("b.txt", "wb");
        pc::fprintf(g, "hello");
        return 0;
      },
      {});
  EXPECT_EQ(status, pc::STATUS_CRASHED);
  EXPECT_EQ(folder.read("b.txt"), "he");
}

}  // namespace

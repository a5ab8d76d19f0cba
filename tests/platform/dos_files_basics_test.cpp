// The DOS files: text mode, files left open, write faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/pc.h"
#include "support/test_folder.h"

using pc::HeadlessMachine;
using pc::File;

// Drives the C-style file calls of pc against a temporary folder and then compares the bytes that
// reached the disk. The machine has to exist before fopen, since its working folder, set first,
// decides where names resolve. Text mode turns each written LF into CR LF.
TEST(Files, TextModeWritesCrLfAndReadsBothLineEnds) {
  TestFolder folder;
  HeadlessMachine m;
  m.pc().files().set_working_folder(folder.path());
  File* f = pc::fopen("notes.txt", "wt");
  ASSERT_NE(f, nullptr);
  // The count is of characters before translation: "120\n79\n" is 7, though the file receives 9
  // bytes.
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

TEST(Files, AFileLeftOpenIsClosedWithTheMachine) {
  TestFolder folder;
  {
    // The inner scope destroys the machine before the folder is read, with no fclose by the
    // program.
    HeadlessMachine m;
    m.pc().files().set_working_folder(folder.path());
    File* f = pc::fopen("open.txt", "wt");
    ASSERT_NE(f, nullptr);
    pc::fprintf(f, "kept\n");
  }
  EXPECT_EQ(folder.read("open.txt"), "kept\r\n");
}

TEST(Files, WriteFaultsFailOrCrash) {
  TestFolder folder;
  HeadlessMachine m;
  m.pc().files().set_working_folder(folder.path());
  // Three bytes get through, then writing fails: fprintf gives -1 and "hel" stays.
  m.pc().files().set_write_fault(3, false);
  File* f = pc::fopen("a.txt", "wb");
  EXPECT_EQ(pc::fprintf(f, "hello"), -1);
  pc::fclose(f);
  EXPECT_EQ(folder.read("a.txt"), "hel");
  // With true the fault ends the program instead of returning an error.
  m.pc().files().set_write_fault(2, true);
  const int status = m.run_program(
      [](int, char**) -> int {
        File* g = pc::fopen("b.txt", "wb");
        pc::fprintf(g, "hello");
        return 0;
      },
      {});
  EXPECT_EQ(status, pc::STATUS_CRASHED);
  EXPECT_EQ(folder.read("b.txt"), "he");
}

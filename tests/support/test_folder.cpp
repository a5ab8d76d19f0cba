/*
 * Ties a directory on disk to the lifetime of a TestFolder object; the process id and a shared
 * counter in its name keep folders of parallel test processes and of one process apart.
 */
#include "support/test_folder.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

TestFolder::TestFolder() : TestFolder(std::filesystem::temp_directory_path()) {}

TestFolder::TestFolder(const std::filesystem::path& base) {
  static std::atomic<int> serial{0};
  std::ostringstream name;
  name << "karmu-test-" << ::getpid() << "-" << serial++;
  path_ = base / name.str();
  // Process ids are reused, so a leftover folder may already have this name.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TestFolder::~TestFolder() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TestFolder::read(const std::string& name) const { return read_path(path_ / name); }

std::string TestFolder::read_path(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void TestFolder::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out << bytes;
}

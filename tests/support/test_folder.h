// A fresh, empty working folder for one test, removed afterwards.
#pragma once

#include <filesystem>
#include <string>

class TestFolder {
 public:
  // In the system's folder for temporary files, or in `base`.
  TestFolder();
  explicit TestFolder(const std::filesystem::path& base);
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Whole content of a file in the folder ("" when missing).
  std::string read(const std::string& name) const;
  // Whole content of a file anywhere ("" when missing).
  static std::string read_path(const std::filesystem::path& p);
  void write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

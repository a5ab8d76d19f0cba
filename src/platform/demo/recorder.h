// Records a demo of a run: watches every input call the virtual PC receives, with its moment and
// the machine's state at it, and at the end of the run takes what the run ended with.
//
// The caller fills in what the recorder cannot see (the program's arguments, the window options,
// the data files and the player's files as the run starts) before the run, and passes the
// program's own figures and the player's files as the run left them to finish().
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/demo/demo.h"
#include "platform/virtual_pc.h"

namespace pc {

class DemoRecorder {
 public:
  // Watches `pc` until destroyed. `start` holds what the caller knows of the start.
  DemoRecorder(VirtualPc& pc, Demo start);
  ~DemoRecorder();
  DemoRecorder(const DemoRecorder&) = delete;
  DemoRecorder& operator=(const DemoRecorder&) = delete;

  // After the run: its status, the program's figures and the player's files. Takes the start
  // time, the call cost and the end state from the virtual PC, and stops watching.
  void finish(int status, std::vector<std::string> figures, std::vector<PlayerFile> files);
  const Demo& demo() const { return demo_; }

 private:
  void input(const VirtualPc::Input& in);

  VirtualPc& pc_;
  Demo demo_;
  ScreenPrinter screen_;  // as the demo's format version prints screens
  bool watching_ = true;
};

// A demo file, written beside its place under a new name of its own (created exclusively, so that
// nothing already there, a planted link included, is ever opened) and renamed over its place only
// whole and on the disk: a run that ends early or a disk that fills up leaves whatever was there.
class DemoFile {
 public:
  explicit DemoFile(std::filesystem::path file) : file_(std::move(file)) {}
  ~DemoFile();
  DemoFile(const DemoFile&) = delete;
  DemoFile& operator=(const DemoFile&) = delete;

  // Before the run: false when the file cannot be made.
  bool open();
  // After it: the whole text in its place, or false.
  bool write(const std::string& text);

 private:
  std::filesystem::path file_, part_;
  int fd_ = -1;
};

}  // namespace pc

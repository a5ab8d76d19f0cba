/*
 * Collects a run's inputs through an observer on the virtual PC, and puts a finished text on disk
 * through a temporary file. An input is stored with the clock, generator state and screen print at
 * the time it is observed, and finish() adds the end state and detaches the observer. For the
 * file, open() must succeed before write(), which can be used once; if write() is never reached,
 * the destructor removes the temporary file.
 */
#include "platform/demo/recorder.h"

#include <unistd.h>

#include <cerrno>

#include "platform/pc/host_files.h"
#include "platform/virtual_pc.h"

namespace pc {

// `start` has been moved from by the time `screen_` is built, so the format is read from `demo_`,
// which must stay declared before it.
DemoRecorder::DemoRecorder(VirtualPc& pc, Demo start) : pc_(pc), demo_(std::move(start)), screen_(demo_.format) {
  demo_.program = program_version();
  pc_.set_input_observer([this](const VirtualPc::Input& in) { input(in); });
}

DemoRecorder::~DemoRecorder() {
  // After finish() the observer is already detached, and one set since then is left alone.
  if (watching_) pc_.set_input_observer(nullptr);
}

void DemoRecorder::input(const VirtualPc::Input& in) {
  DemoInput d;
  switch (in.kind) {
    case VirtualPc::Input::MOUSE: d.kind = DemoInput::MOUSE; break;
    case VirtualPc::Input::KEY_PRESS: d.kind = DemoInput::PRESS; break;
    case VirtualPc::Input::KEY_RELEASE: d.kind = DemoInput::RELEASE; break;
    case VirtualPc::Input::SCANCODE: d.kind = DemoInput::SCANCODE; break;
    case VirtualPc::Input::CLOSE: d.kind = DemoInput::CLOSE; break;
  }
  d.time = pc_.now();
  d.atCall = pc_.at_service_call();
  d.x = in.x;
  d.y = in.y;
  d.buttons = in.buttons;
  d.key = in.key;
  d.rand = pc_.runtime().rand_state();
  d.screen = screen_.print(pc_.vga());
  // Once false it stays false: one input seen under another generator makes the reader refuse the
  // demo.
  demo_.ownGenerator = demo_.ownGenerator && pc_.runtime().own_generator();
  demo_.inputs.push_back(d);
}

void DemoRecorder::finish(int status, std::vector<std::string> figures, std::vector<PlayerFile> files) {
  pc_.set_input_observer(nullptr);
  watching_ = false;
  const Runtime& runtime = pc_.runtime();
  demo_.ownGenerator = demo_.ownGenerator && runtime.own_generator();
  demo_.startTime = runtime.start_time();
  demo_.callCost = pc_.scheduler().call_cost();
  DemoEnd& end = demo_.end;
  end.time = pc_.now();
  end.status = status;
  end.rand = runtime.rand_state();
  end.screen = screen_.print(pc_.vga());
  end.console = fnv1a(runtime.console_output().data(), runtime.console_output().size());
  end.figures = std::move(figures);
  end.files = std::move(files);
}

DemoFile::~DemoFile() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(part_.c_str());
}

bool DemoFile::open() {
  std::string name = file_.filename().string() + ".XXXXXX.part";
  HostFailure why;
  // A bare file name has an empty parent path, so the current directory is named instead.
  fd_ = create_unique(file_.parent_path().empty() ? "." : file_.parent_path(), name, why);
  if (fd_ < 0) return false;
  part_ = file_.parent_path() / name;
  return true;
}

bool DemoFile::write(const std::string& text) {
  if (fd_ < 0) return false;
  bool ok = true;
  // A write may take only part: if 600 of 1000 bytes go out, the next round offers the other 400.
  // An interrupted call is repeated.
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t put = ::write(fd_, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    ok = put > 0;
    if (ok) done += static_cast<size_t>(put);
  }
  HostFailure why;
  ok = ok && sync_file(fd_, why);
  // The close comes first in the expression so that it happens even after a failed write.
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  if (ok && move_file(part_, file_, true, why)) return true;
  ::unlink(part_.c_str());
  return false;
}

}  // namespace pc

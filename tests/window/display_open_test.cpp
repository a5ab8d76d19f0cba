// The window on a display that the environment names but that cannot be had: no server behind
// the name, or a server that refuses every client. The program ends with status 3 and one line
// that gives the X display's own reason, after trying again for a moment.
//
// The displays are made here, on abstract sockets (where X clients look first) of display
// numbers that no server holds: a bound socket that never listens (a display nobody serves),
// and one that answers every client's greeting with a refusal, as a server that lets nobody in.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "mode_set_program.h"
#include "platform/pc.h"
#include "platform/sdl/window_host.h"

namespace {

// A socket bound to the abstract address of display :N, for the first N from 4200 on that no
// server holds (binding is what claims it, so two tests or servers never share one); with
// `refusal`, it listens and answers every client with that refusal.
class FakeDisplay {
 public:
  explicit FakeDisplay(std::string refusal = "") : refusal_(std::move(refusal)) {
    for (int n = 4200; n < 4400 && name_.empty(); ++n) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      const int len = std::snprintf(addr.sun_path + 1, sizeof addr.sun_path - 1, "/tmp/.X11-unix/X%d", n);
      const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(len));
      if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), size) == 0) {
        socket_ = fd;
        name_ = ":" + std::to_string(n);
      } else if (fd >= 0) {
        ::close(fd);
      }
    }
    if (socket_ >= 0 && !refusal_.empty() && ::listen(socket_, 16) == 0) thread_ = std::thread([this] { serve(); });
  }
  ~FakeDisplay() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (socket_ >= 0) ::close(socket_);
  }
  FakeDisplay(const FakeDisplay&) = delete;
  FakeDisplay& operator=(const FakeDisplay&) = delete;

  const std::string& name() const { return name_; }
  int clients() const { return clients_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{socket_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int client = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ++clients_;
      refuse(client);
      ::close(client);
    }
  }

  // Reads the client's greeting (byte order, version, its authorisation) and answers "Failed"
  // with the reason, in the client's byte order.
  void refuse(int client) const {
    unsigned char greeting[12] = {};
    if (!read_all(client, greeting, sizeof greeting)) return;
    const bool big = greeting[0] == 'B';
    auto get16 = [&](int at) { return big ? greeting[at] << 8 | greeting[at + 1] : greeting[at + 1] << 8 | greeting[at]; };
    const int authBytes = (get16(6) + 3) / 4 * 4 + (get16(8) + 3) / 4 * 4;
    std::string auth(static_cast<size_t>(authBytes), '\0');
    if (authBytes > 0 && !read_all(client, reinterpret_cast<unsigned char*>(auth.data()), auth.size())) return;
    std::string reply(8, '\0');
    auto put16 = [&](int at, int v) {
      reply[static_cast<size_t>(at + (big ? 1 : 0))] = static_cast<char>(v & 0xFF);
      reply[static_cast<size_t>(at + (big ? 0 : 1))] = static_cast<char>(v >> 8);
    };
    reply[1] = static_cast<char>(refusal_.size());
    put16(2, 11);
    put16(6, static_cast<int>((refusal_.size() + 3) / 4));
    reply += refusal_;
    reply.resize(8 + (refusal_.size() + 3) / 4 * 4, '\0');
    (void)!::write(client, reply.data(), reply.size());
  }

  static bool read_all(int fd, unsigned char* to, size_t n) {
    while (n > 0) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) return false;
      const ssize_t got = ::read(fd, to, n);
      if (got <= 0) return false;
      to += got;
      n -= static_cast<size_t>(got);
    }
    return true;
  }

  std::string refusal_;
  std::string name_;
  int socket_ = -1;
  std::atomic<int> clients_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class NamedDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  void TearDown() override { unsetenv("DISPLAY"); }
};

TEST_F(NamedDisplay, ADisplayThatCannotBeHadEndsTheProgramWithItsReasonAndStatus3) {
  FakeDisplay unserved;
  FakeDisplay refusing("no clients wanted here");
  ASSERT_FALSE(unserved.name().empty());
  ASSERT_FALSE(refusing.name().empty());
  struct Case {
    const char* what;
    const FakeDisplay& display;
    const char* reason;  // part of the line
  };
  const Case cases[] = {
      {"no server behind the name", unserved, ""},
      {"a server that refuses every client", refusing, "no clients wanted here"},
  };
  for (const Case& c : cases) {
    setenv("DISPLAY", c.display.name().c_str(), 1);
    const ModeSetRun run = run_mode_set_program();
    const std::string& err = run.err;
    EXPECT_EQ(run.status, pc::STATUS_NO_DISPLAY) << c.what;
    EXPECT_EQ(run.out, "") << c.what;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << c.what << ": one line: " << err;
    const std::string start = "karmu: no display to open the window on (X display \"" + c.display.name() + "\": ";
    ASSERT_EQ(err.rfind(start, 0), 0u) << c.what << ": " << err;
    // A reason follows the display's name, and SDL's own after it.
    EXPECT_GT(err.find("; SDL: "), start.size()) << c.what << ": " << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << c.what << ": " << err;
    std::printf("%s: %s", c.what, err.c_str());
    EXPECT_FALSE(run.windowOpen);
  }
  // The refusing server was asked again before the program gave up, and once more for the reason.
  EXPECT_GE(refusing.clients(), 3);
}

}  // namespace

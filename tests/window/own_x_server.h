// An X server of a test's own (Xvfb), started race-free and kept steady:
// - it picks a free display number itself (-displayfd), so that servers started at the same
//   moment, by this test run or by others on the machine, never race for one (as xvfb-run -a
//   does, which looks for a free number and then starts a server on it);
// - it never resets itself when its last client leaves (-noreset): a server that resets drops a
//   client that connects at that moment, and the tests' clients (the programs, xdotool, import)
//   come and go all the time;
// - with an authority file, it lets in only the clients that hold its cookie;
// - it ends with the process that started it.
#pragma once

#include <sys/types.h>

#include <string>

// Writes an X authority file at `path` with a fresh cookie for every display, unless the file
// is there already. False when it cannot be written.
bool make_x_authority(const std::string& path);

class OwnXServer {
 public:
  // `authority`: the file with the cookie the server asks its clients for (see
  // make_x_authority); empty: the server lets in every local client.
  explicit OwnXServer(const std::string& authority = "");
  ~OwnXServer();
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;
  // Its display (":N"), once it accepts clients; empty when it could not be started.
  const std::string& display() const { return display_; }
  // Ends the server, as a server ends with its session (it leaves no socket behind).
  void kill();

 private:
  pid_t pid_ = -1;
  std::string display_;
};

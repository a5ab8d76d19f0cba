// The videos the player asked for with F11: the run, kept as a demo, replayed on the headless host
// after it ended and filmed between the moments of the key's presses, so that every frame and
// every sample is the game's own rather than a grab of the screen.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/demo/demo.h"
#include "platform/demo/replay_host.h"
#include "platform/sdl/window_host.h"

namespace pc {

struct CaptureSource {
  const Demo* demo = nullptr;  // the whole run, finished
  ReplayedProgram program;
  std::filesystem::path dataFolder;      // the data folder the run was recorded with
  std::filesystem::path languageFolder;  // the pictures read before the data folder's; empty: none
};

// Writes each part as a WebM video (VP9 and Opus) in `folder`, named by the time it began, with a
// line on standard error for each. False when one could not be made.
bool film_captured_parts(const CaptureSource& source, const std::vector<WindowHost::CapturedPart>& parts,
                         const std::filesystem::path& folder);

}  // namespace pc

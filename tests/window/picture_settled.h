// Waiting for a program's picture to settle: the game's machine fades in, and its main loop takes
// clicks once the fade has ended.
#pragma once

#include <chrono>
#include <functional>

// Looks at the picture's mean brightness (`brightness`, 0..255) until three looks over half a
// second or more find it above `darkest` and the same within half a step, or `limit` passes.
bool wait_for_settled_picture(const std::function<double()>& brightness, double darkest,
                              std::chrono::seconds limit);

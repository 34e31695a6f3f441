// Numbers a hostile file may carry where the game reads a float: no number, the infinities and
// values far beyond any real one, either way and next to zero.
#pragma once
#include <limits>

constexpr float HOSTILE_NAN = std::numeric_limits<float>::quiet_NaN();
constexpr float HOSTILE_INF = std::numeric_limits<float>::infinity();
constexpr float HOSTILE_FLOATS[] = {HOSTILE_NAN, HOSTILE_INF, -HOSTILE_INF, 1e30f, -1e30f, 1e-30f};

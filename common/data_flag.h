// A switch from game data read as a number: 1 for any number but 0, 0 for 0, and `fallback`
// for NaN (a reader's fallback stands for a missing property, so no number reads as none).
#pragma once

inline int data_flag(float value, int fallback) { return value != value ? fallback != 0 : value != 0.0f; }

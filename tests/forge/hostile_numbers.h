// Numbers a hostile file may carry where the game reads a float: no number, the infinities and
// values far beyond any real one, either way and next to zero; the ends of the ranges the
// readers hold numbers in (a number at its range's end must still work where it is used), a
// large distance well inside its range and one beyond it. Where the game reads a whole word:
// the ends of the int32 range and of the ranges whole numbers and counts from data are held
// in. The fuzz targets' value tables and dictionaries are made from these too.
#pragma once
#include "common/whole_number.h"
#include "data/props.h"

#include <cstdint>
#include <limits>

constexpr float HOSTILE_NAN = std::numeric_limits<float>::quiet_NaN();
constexpr float HOSTILE_INF = std::numeric_limits<float>::infinity();
constexpr float HOSTILE_FLOATS[] = {HOSTILE_NAN,
                                    HOSTILE_INF,
                                    -HOSTILE_INF,
                                    1e30f,
                                    -1e30f,
                                    1e-30f,
                                    2e5f,
                                    0.8f * DATA_DISTANCE_MAX,
                                    DATA_DISTANCE_MAX,
                                    -DATA_DISTANCE_MAX,
                                    DATA_SECONDS_MAX,
                                    -DATA_SECONDS_MAX,
                                    DATA_ANGLE_MAX,
                                    -DATA_ANGLE_MAX,
                                    DATA_SPEED_MAX,
                                    -DATA_SPEED_MAX,
                                    (float)WHOLE_DATA_MAX,
                                    -(float)WHOLE_DATA_MAX,
                                    (float)DATA_COUNT_MAX,
                                    -(float)DATA_COUNT_MAX};
constexpr int32_t HOSTILE_WHOLES[] = {INT32_MAX,      INT32_MIN,      WHOLE_DATA_MAX,
                                      -WHOLE_DATA_MAX, DATA_COUNT_MAX, -DATA_COUNT_MAX};

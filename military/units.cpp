#include "military/units.h"

// Not built yet: no block gets military units, so none is ever made and nothing is scored.
Units* units_create(const UnitHostOps*) { return nullptr; }
void units_destroy(Units*) {}
void units_score_building(Units*, int, int, PropertySet, int, int, const char*, int, int, const uint8_t*, int,
                          const float*) {}

#include "military/units.h"

// Not built yet: no block gets military units, so none is ever made.
Units* units_create(const UnitHostOps*) { return nullptr; }
void units_destroy(Units*) {}
int units_attach_object(const Units*, int, AttachObject*) { return -1; }

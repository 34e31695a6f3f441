#include "street/rail.h"

// Not built yet: no block gets rail vehicles, so none is ever made.
Rail* rail_new(const RailHostOps*) { return nullptr; }
void rail_free(Rail*) {}
void rail_register_bodies(Rail*, CollisionWorld*) {}

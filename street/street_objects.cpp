#include "street/street_objects.h"

// Not built yet: no block gets street objects, so none is ever made.
StreetObjects* streetobj_new(const StreetHostOps*) { return nullptr; }
void streetobj_free(StreetObjects*) {}
void streetobj_register_bodies(StreetObjects*, CollisionWorld*) {}

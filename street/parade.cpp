#include "street/parade.h"

// Not built yet: no block gets a parade, so none is ever made.
Parade* parade_new(const ParadeHostOps*) { return nullptr; }
void parade_free(Parade*) {}
void parade_register_bodies(Parade*, CollisionWorld*) {}
int parade_is_parade_object(const char*) { return 0; }

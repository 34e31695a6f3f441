#include "street/traffic.h"

// Not built yet: no block gets traffic, so none is ever made.
Traffic* traffic_new(const TrafficHostOps*) { return nullptr; }
void traffic_free(Traffic*) {}
void traffic_register_bodies(Traffic*, CollisionWorld*) {}

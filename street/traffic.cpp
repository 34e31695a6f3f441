#include "street/traffic.h"

// Not built yet: no block gets traffic, so none is ever made.
Traffic* traffic_new(const TrafficHostOps*) { return nullptr; }
void traffic_free(Traffic*) {}
int traffic_attach_object(const Traffic*, int, AttachObject*) { return -1; }
const Vehicle* traffic_get(const Traffic*, int) { return nullptr; }
void traffic_register_bodies(Traffic*, CollisionWorld*) {}

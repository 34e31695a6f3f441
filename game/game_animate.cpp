/*
 * Brings the world's attachments up to date and then the scene's instances, an order both entry
 * points keep. Attachments reach the objects they follow through attach_object, which picks the
 * owning module by family and gets the Game back from the source's user pointer.
 */
#include "game/game_animate.h"

#include "game/game.h"
#include "military/ai_objects.h"
#include "military/units.h"
#include "street/edibles.h"
#include "street/parade.h"
#include "street/people.h"
#include "street/rail.h"
#include "street/traffic.h"
#include "world/attachments.h"
#include "world/world_animate.h"

namespace {

// Object `index` of an attachment family, from its module.
int attach_object(void* user, int family, int index, AttachObject* out) {
  World* w = &((Game*)user)->world;
  switch (family) {
    case ATTACH_PEOPLE: return people_attach_object(w->scene.people, index, out);
    case ATTACH_UNITS: return units_attach_object(w->units, index, out);
    case ATTACH_TRAFFIC: return traffic_attach_object(w->traffic, index, out);
    case ATTACH_EDIBLES: return edibles_attach_object(w->edibles, index, out);
    case ATTACH_AI: return ai_attach_object(w->ai, index, out);
    case ATTACH_PARADE: return parade_attach_object(w->parade, index, out);
    case ATTACH_RAIL: return rail_attach_object(w->rail, index, out);
  }
  // A family without a case ends here, with `out` left unwritten.
  return -1;
}

}  // namespace

float instances_update_attached(Game* g) {
  World* w = &g->world;
  // The source lives on this stack frame, so its address is good only until this function returns.
  const AttachSource source{attach_object, g};
  attach_update(w, 0.0, &source);
  // Zero time and a closing 1 set this pass apart from instances_animate, which hands on its time
  // and 0.
  return instances_update(&w->scene, 0.0, 1);
}

float instances_animate(Game* g, double time) {
  World* w = &g->world;
  const AttachSource source{attach_object, g};
  attach_update(w, time, &source);
  return instances_update(&w->scene, time, 0);
}

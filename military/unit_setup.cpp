#include "military/unit_setup.h"

#include "military/unit_queries.h"
#include "military/units.h"

void unit_read_type_props(Units* units, MilitaryUnit* unit) {
  // The set-up by kind is not built yet: every kind gets only the common tail.
  unit_update_matrix(unit);
  const char* marker = unit_find_prop_text(unit, "Effect|ChallengeEffect");
  unit->challenge_effect = -1;
  if (!marker) return;
  UnitEvent* e = unit_event_on(units, unit, UNIT_EVENT_START_EFFECT);
  e->name = marker;
  e->offset = vec3(0.0f, 0.0f, 0.0f);
  e->direction = vec3(0.0f, 1.0f, 0.0f);
  e->param = 1;
  e->stop_with_unit = 1;
  unit->challenge_effect = unit_event_take_serial(&units->events, e);
}

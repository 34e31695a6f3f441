// Released items: each step they follow their building, spin, age, fall to the street when
// knocked out and end when their time is up; monsters take or set them off only through the
// five item script functions, and taking one queues its effects, award, reaction, message and
// monster function as events.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/whole_number.h"
#include "street/edibles.h"

namespace {

constexpr float PI = 3.1415927f;
constexpr float TWO_PI = 6.2831855f;
constexpr float TUMBLE_STEP = 0.2617994f;      // 15 degrees
constexpr float TUMBLE_TIME = 0.041666668f;    // a 24th of a second
constexpr float FALL_SPEED = 20.0f;
// Seconds that an item taken without being consumed stays in place before powerup_update ends it.
constexpr float TAKEN_TIME = 0.5f;
constexpr float SPEED_FACTOR_TIME = 20.0f;
// A power-up speeds its taker up at most ten times (the rage takes 1.33).
constexpr float SPEED_FACTOR_MAX = 10.0f;
constexpr float MESSAGE_TIME = 0.5f;
// Longest monster name kept from a "Monster::function" call; the buffer has one more byte for the
// terminator.
constexpr int MONSTER_NAME_CHARS = 31;

// Monster, script function, generic item, the monster's own item.
const char* const VARIANTS[POWERUP_VARIANT_ROWS][4] = {
    {"Zib", "checkForHazard", "Hazard_BrokenPipe", "Hazard_Skerrow_BrokenPipe"},
    {"Skerrow", "checkForHazard", "Hazard_BrokenPipe", "Hazard_Skerrow_BrokenPipe"},
    {"Tuskel", "checkForHazard", "Hazard_BrokenPipe", "Hazard_Skerrow_BrokenPipe"},
    {"Silvane", "checkForHazard", "Hazard_BrokenPipe", "Hazard_Skerrow_BrokenPipe"},
    {"Ombra", "checkForHazard", "Hazard_Shock", "Hazard_Ombra_Shock"},
    {"Ombra", "checkForHazard", "Hazard_BrokenPipe", "Hazard_Skerrow_BrokenPipe"},
    {"Brask", "checkForHazard", "Hazard_Fire", "Hazard_Brask_Fire"},
    {"Brask", "checkForHazard", "Hazard_FireWithPopcorn", "Hazard_Brask_FireWithPopcorn"},
    {"Glum", "checkForHazard", "Hazard_Fire", "Hazard_Glum_Fire"},
    {"Glum", "checkForHazard", "Hazard_FireWithPopcorn", "Hazard_Glum_FireWithPopcorn"},
    {"Hollet", "checkForHazard", "Hazard_Fire", "Hazard_Hollet_Fire"},
    {"Hollet", "checkForHazard", "Hazard_FireWithPopcorn", "Hazard_Hollet_FireWithPopcorn"},
    {"Hollet", "checkForHazard", "Hazard_Shock", "Hazard_Hollet_Shock"},
    {"Hollet", "checkForHazard", "Hazard_BrokenPipe", "Hazard_Hollet_BrokenPipe"},
    {"Dorvik", "checkForHazard", "Hazard_Shock", "Hazard_Dorvik_Shock"},
    {"Hesker", "doGrabPowerup", "Powerup_Cat", "Powerup_Hesker_Cat"},
    {"Mimsel", "doGrabPowerup", "Powerup_Cat", "Powerup_Hesker_Cat"},
    {"Bruntle", "doGrabPowerup", "Powerup_Banana", "Powerup_Bruntle_Banana"},
    {"Quab", "doGrabPowerup", "Powerup_Cockroach", "Powerup_Quab_Cockroach"},
    {"Dravenby", "doGrabPowerup", "Powerup_Poison", "Powerup_Dravenby_Poison"},
    {"Fenwig", "doGrabPowerup", "Powerup_Steak", "Powerup_Fenwig_Steak"},
    {"Hollet", "doGrabPowerup", "Powerup_Radiation", "Powerup_Hollet_Radiation"},
    {"Hollet", "doGrabPowerup", "Powerup_Biohazard", "Powerup_Hollet_Biohazard"},
};

// The cell's actor, or null.
PowerupActor* cell_actor(const EdiblesManager* m, int building, int row, int column, int* cell_out = nullptr) {
  const int cell = edibles_find_cell(m, building, row, column);
  // Written before the checks, so the caller gets the lookup's result even when no actor is
  // returned.
  if (cell_out) *cell_out = cell;
  if (cell < 0) return nullptr;
  const int a = m->cells[cell].actor;
  // The range test also covers the -1 that powerup_eject and powerup_remove store in a cell they
  // empty.
  return a >= 0 && a < m->actor_count ? &m->actors[a] : nullptr;
}

// The cell query says the window is still shut.
bool window_shut(const EdiblesManager* m, int building, int row, int column) {
  // Without a cell query the window counts as open.
  return m->ops.cell_kind && m->ops.cell_kind(m->ops.ctx, building, row, column) < 2;
}

// "PickupFx" as an effect of no actor at the item.
void pickup_fx(EdiblesManager* m, int actor) {
  if (const char* fx = edibles_prop_text(m->actors[actor].set, "PickupFx")) {
    EdibleEvent* e = edibles_queue(m, EDIBLE_EVENT_EFFECT_START, actor);
    e->serial = edibles_new_serial(m);
    e->actor = -1;
    e->name = fx;
  }
}

// The item's health, energy and points to the monster.
void award(EdiblesManager* m, int actor, int monster, int category) {
  PowerupActor* a = &m->actors[actor];
  // Both ways of giving an award, being knocked out (category 0) and being consumed (category 3),
  // test award_done first, so an item pays out once.
  EdibleEvent* e = edibles_queue(m, EDIBLE_EVENT_AWARD, actor);
  e->monster = monster;
  e->category = category;
  e->name = a->name;
  e->set = a->set;
  // Gains far beyond any real one are held, so that the monster's stay numbers.
  const float most = (float)WHOLE_DATA_MAX;
  e->values[0] = edibles_prop_number(a->set, "Health", -most, most);
  e->values[1] = edibles_prop_number(a->set, "Energy", -most, most);
  e->values[2] = (float)edibles_prop_whole(a->set, "Points");
  a->award_done = 1;
}

// The reaction move's name: the side reaction while the monster's move is a side move.
void queue_reaction(EdiblesManager* m, int actor, int monster, const char* reaction, const char* move) {
  EdibleEvent* e = edibles_queue(m, EDIBLE_EVENT_REACTION, actor);
  e->monster = monster;
  // The search is case-sensitive, and a null move gives the front reaction. With reaction "Yum", a
  // move containing "Side" gives "React_Side_L_Yum" and any other gives "React_Front_Yum".
  const bool side = move && std::strstr(move, "Side");
  std::snprintf(e->text, sizeof e->text, "%s%s", side ? "React_Side_L_" : "React_Front_", reaction);
  // Here name points into the event's own buffer, while the other events in this code borrow text
  // from the item or its property set. A plain byte copy of the event would still point into the
  // source event.
  e->owns_text = 1;
  e->name = e->text;
}

void queue_message(EdiblesManager* m, int actor, int monster, const char* text) {
  const PowerupActor* a = &m->actors[actor];
  EdibleEvent* e = edibles_queue(m, EDIBLE_EVENT_MESSAGE, actor);
  e->monster = monster;
  e->name = text;
  // The default colour is a red of 220/255 at full alpha, kept when the set has no usable colour.
  e->values[0] = 0.8627451f;
  e->values[1] = e->values[2] = 0.0f;
  e->values[3] = 1.0f;
  const PropertySet colour = props_find_set(a->set, "Color|MessageColor");
  Property parts[4];
  const uint32_t n = colour.offset ? props_list_kind2(colour, parts, 4) : 0;
  // Three parts replace red, green and blue and leave the fourth value at 1; a fourth part
  // replaces that too. Fewer than three change nothing. The mask keeps the low byte, so 255 gives
  // 1.0 and 256 gives 0.
  if (n >= 3)
    for (uint32_t k = 0; k < n; k++) e->values[k] = (float)(props_value_whole(parts[k]) & 0xFF) / 255.0f;
  e->value = MESSAGE_TIME;
  e->name2 = edibles_prop_text(a->set, "PickupSound");
}

void queue_extra_effect(EdiblesManager* m, int actor, const char* effect) {
  const PowerupActor* a = &m->actors[actor];
  Vec3 at = vec3(a->position.x, a->position.y - 6.0f, a->position.z);
  if (edibles_prop_whole(a->set, "ExtraEffectCentered") != 0) {
    // These starting values stand when the item has no valid cell or there is no extent query;
    // with no storeys the height below then comes to 3.75.
    Vec3 point = vec3(a->position.x, a->position.y - 2.5f, 0.0f);
    int32_t storeys = 0;
    if (a->cell >= 0 && a->cell < m->cell_count && m->ops.building_extent)
      m->ops.building_extent(m->ops.ctx, m->cells[a->cell].building, &point, &storeys);
    // Half of the building's height plus a margin, at 3 units a storey: 4 storeys give (12 + 1.5 +
    // 6) * 0.5 = 9.75.
    at = vec3(point.x, point.y - 7.0f, ((float)storeys * 3.0f + 1.5f + 6.0f) * 0.5f);
  }
  EdibleEvent* e = edibles_queue(m, EDIBLE_EVENT_EFFECT_START, actor);
  e->serial = edibles_new_serial(m);
  e->actor = -1;
  e->name = effect;
  e->position = at;
}

// The taking monster gets everything the item gives.
void consume(EdiblesManager* m, int actor, int monster, const char* move) {
  const PowerupActor* a = &m->actors[actor];
  if (const char* reaction = edibles_prop_text(a->set, "Reaction")) queue_reaction(m, actor, monster, reaction, move);
  // The factor scales the taker's playing speed: a negative one would run its moves backward
  // and a huge one leap past whole moves in a step; NaN gives none.
  const float factor = edibles_prop_number(a->set, "SpeedFactor", 0.0f, SPEED_FACTOR_MAX);
  // Zero means the item has no speed effect, so no event is queued.
  if (factor != 0.0f) {
    EdibleEvent* e = edibles_queue(m, EDIBLE_EVENT_SPEED_FACTOR, actor);
    e->monster = monster;
    e->name = a->name;
    // The event carries two numbers: how long the factor lasts goes in values[0] and the factor
    // itself in value.
    e->values[0] = SPEED_FACTOR_TIME;
    e->value = factor;
  }
  if (monster >= 0 && !a->award_done) award(m, actor, monster, 3);
  const int points = edibles_prop_whole(a->set, "Points");
  // The popup only shows the points; the award event is what hands them over. Zero or negative
  // points show nothing.
  if (edibles_prop_whole(a->set, "ShowBanner") != 0 && points > 0) {
    EdibleEvent* e = edibles_queue(m, EDIBLE_EVENT_SCORE_POPUP, actor);
    e->monster = monster;
    e->name = a->name;
    for (float& v : e->values) v = 1.0f;
    e->value = (float)points;
  }
  if (const char* message = edibles_prop_text(a->set, "Message")) queue_message(m, actor, monster, message);
  if (const char* extra = edibles_prop_text(a->set, "ExtraEffect")) queue_extra_effect(m, actor, extra);
  if (const char* function = edibles_prop_text(a->set, "MonsterFunction")) {
    EdibleEvent* e = edibles_queue(m, EDIBLE_EVENT_MONSTER_FUNCTION, actor);
    e->monster = monster;
    e->name = function;
  }
  // Removal comes last because it clears the actor's cell, which queue_extra_effect needs to find
  // the building.
  powerup_remove(m, actor);
}

// Ends the actor after rebuilding its matrix.
void end_actor(EdiblesManager* m, int i) {
  // powerup_update skips its own matrix build for an actor that ends, so the final position and
  // angles have to go into the matrix here.
  powerup_build_world(&m->actors[i]);
  powerup_remove(m, i);
}

// One fall step; true when the item landed (and is gone).
bool fall(EdiblesManager* m, int i, float dt) {
  PowerupActor* a = &m->actors[i];
  // Without a current segment to follow, the item stays where it is and does not count as landed.
  if (a->path_count < 2 || a->path_segment < 0 || a->path_segment + 1 >= a->path_count) return false;
  const Vec3 p0 = a->path[a->path_segment], p1 = a->path[a->path_segment + 1];
  const float length = vec3_length(vec3_sub(p1, p0));
  // path_t is the fraction of the segment covered, so dividing by the length keeps the speed the
  // same on short and long segments. On a 5 unit segment a step of 0.05 s adds 20 * 0.05 / 5 =
  // 0.2. The test avoids dividing by zero.
  if (length != 0.0f) a->path_t += FALL_SPEED * dt / length;
  // Landing means running past the end of the last segment, which is segment 1 on the three-point
  // path from powerup_eject.
  if (a->path_t > 1.0f && a->path_segment >= a->path_count - 2) {
    a->path_t = 1.0f;
    a->position = a->path[a->path_count - 1];
    if (const char* fx = edibles_prop_text(a->set, "HitGroundFx")) {
      EdibleEvent* e = edibles_queue(m, EDIBLE_EVENT_EFFECT_START, i);
      e->serial = edibles_new_serial(m);
      e->actor = -1;
      e->name = fx;
    }
    a = &m->actors[i];
    if (const char* sound = edibles_prop_text(a->set, "HitGroundSound")) edibles_queue(m, EDIBLE_EVENT_SOUND, i)->name = sound;
    // Queued before end_actor, so that the landing is reported ahead of the removal.
    edibles_queue(m, EDIBLE_EVENT_LANDED, i)->name = m->actors[i].name;
    end_actor(m, i);
    return true;
  }
  if (a->path_t > 1.0f) {
    // The item snaps to the corner and the overshoot is dropped: a path_t of 1.15 starts the next
    // segment at 0, not at 0.15.
    a->path_segment++;
    a->path_t = 0.0f;
    a->position = a->path[a->path_segment];
  } else {
    a->position = vec3_add(p0, vec3_scale(vec3_sub(p1, p0), a->path_t));
  }
  return false;
}

}  // namespace

// Finds the monster's own version of an item, ignoring case; the first matching row wins. "Ombra",
// "checkForHazard" and "Hazard_Shock" give "Hazard_Ombra_Shock". Null means that the generic item
// applies.
const char* powerup_variant_find(const char* monster, const char* function, const char* item) {
  // The item name is null when powerup_cell_item_name finds no actor in the cell.
  if (!function || !item) return nullptr;
  for (const auto& row : VARIANTS)
    if (text_equal_nocase(row[0], monster) && text_equal_nocase(row[1], function) && text_equal_nocase(row[2], item))
      return row[3];
  return nullptr;
}

void powerup_update(EdiblesManager* m, float dt) {
  if (!m) return;
  for (int i = 0; i < m->actor_count; i++) {
    PowerupActor* a = &m->actors[i];
    if (a->state == POWERUP_REMOVED) continue;
    a->age += dt;
    // The cell must still point back at this actor. A knocked-out item has cell -1, so the
    // building no longer overrides the position that fall computes.
    if (a->cell >= 0 && a->cell < m->cell_count && m->cells[a->cell].actor == i && m->ops.cell_position_sunk) {
      const EdibleCell* c = &m->cells[a->cell];
      Vec3 at;
      if (m->ops.cell_position_sunk(m->ops.ctx, c->building, c->storey_row, c->column, &at))
        a->position = vec3(at.x, at.y, at.z + 1.5f);
    }
    // Half a turn a second; the remainder keeps the angle below a full turn however long the item
    // lives.
    if (a->rotate) a->yaw = std::fmod(a->yaw + dt * PI, TWO_PI);
    // A true result means that the actor has just been removed, so its timer, age and matrix must
    // not be handled again.
    if (a->state == POWERUP_FALLING && fall(m, i, dt)) continue;
    a = &m->actors[i];
    // A negative timer is switched off.
    if (a->timer >= 0.0f) {
      a->timer -= dt;
      if (a->timer <= 0.0f) {
        // A falling cryotube uses the timer as a tumbling clock: each tick shows the stored pitch
        // and prepares the next, giving 0, 15, 30 degrees and so on. It ends by landing, not by
        // the timer.
        if (a->is_cryotube && a->state == POWERUP_FALLING) {
          a->pitch = a->next_pitch;
          a->yaw = 0.0f;
          a->next_pitch += TUMBLE_STEP;
          a->timer += TUMBLE_TIME;
        } else {
          // For anything else a timer that runs out is the end, as with the half second
          // powerup_take gives an item that is not consumed.
          end_actor(m, i);
          continue;
        }
      }
    }
    // A duration of zero or less sets no age limit, and cryotubes ignore theirs.
    if (!a->is_cryotube && a->duration > 0.0f && a->age >= a->duration) {
      end_actor(m, i);
      continue;
    }
    powerup_build_world(a);
  }
}

// Knocks the item out of its window: queues the pickup effect and award, lays out the fall path,
// frees the cell and starts the tumble. powerup_update then moves it through fall until it lands.
void powerup_eject(EdiblesManager* m, int actor, int monster) {
  if (!m || actor < 0 || actor >= m->actor_count) return;
  pickup_fx(m, actor);
  PowerupActor* a = &m->actors[actor];
  if (monster >= 0 && !a->award_done) award(m, actor, monster, 0);
  const Vec3 p = a->position;
  // The path goes straight out along negative y, then slants to height 1. An item at (2, 30, 12)
  // passes (2, 25, 12) and lands at (2, 20, 1).
  a->path[0] = p;
  a->path[1] = vec3(p.x, p.y - 5.0f, p.z);
  a->path[2] = vec3(p.x, p.y - 10.0f, 1.0f);
  a->path_count = 3;
  a->path_segment = 0;
  a->path_t = 0.0f;
  // Emptying the cell hides the item from the cell lookups, so it cannot be taken again while it
  // falls.
  if (a->cell >= 0 && a->cell < m->cell_count) m->cells[a->cell].type = m->cells[a->cell].actor = -1;
  a->cell = -1;
  a->state = POWERUP_FALLING;
  a->timer = TUMBLE_TIME;
  a->next_pitch = 0.0f;
  a->rotate = 0;
}

void powerup_remove(EdiblesManager* m, int actor) {
  if (!m || actor < 0 || actor >= m->actor_count) return;
  PowerupActor* a = &m->actors[actor];
  // Makes a repeated call harmless: the removal event is queued once. The slot itself stays in the
  // array, marked as removed, so other actors keep their indices.
  if (a->state == POWERUP_REMOVED) return;
  if (a->effect_serial >= 0) {
    // The serial names the running effect to stop; -1 afterwards records that none is left.
    edibles_queue(m, EDIBLE_EVENT_EFFECT_STOP, actor)->serial = a->effect_serial;
    a->effect_serial = -1;
  }
  if (a->cell >= 0 && a->cell < m->cell_count) m->cells[a->cell].type = m->cells[a->cell].actor = -1;
  a->cell = -1;
  a->state = POWERUP_REMOVED;
  edibles_queue(m, EDIBLE_EVENT_REMOVED, actor)->name = a->name;
}

// Returns 1 when the item was taken and 0 when there is nothing to take: an empty cell, a shut
// window, or an item already falling or removed.
int powerup_take(EdiblesManager* m, int building, int row, int column, int monster, const char* variant, int consume_it,
                 const char* move) {
  if (!m) return 0;
  PowerupActor* a = cell_actor(m, building, row, column);
  if (!a || window_shut(m, building, row, column) || a->state == POWERUP_FALLING || a->state == POWERUP_REMOVED)
    return 0;
  const int actor = (int)(a - m->actors);
  // The variant's properties must replace the set before the steps below read effects, awards and
  // messages from it. If the variant is not found the generic set stays, and the actor's name
  // stays generic either way.
  if (variant && m->ops.find_set_in_file) {
    PropertySet own{};
    m->ops.find_set_in_file(&own, m->ops.ctx, EDIBLES_OBJECT_FILE, variant);
    if (own.offset) a->set = own;
  }
  // A cryotube is knocked out whatever consume_it says, so the monster gets its award but no
  // reaction, message or monster function.
  if (a->is_cryotube) {
    powerup_eject(m, actor, monster);
    return 1;
  }
  if (a->effect_serial >= 0) {
    edibles_queue(m, EDIBLE_EVENT_EFFECT_STOP, actor)->serial = a->effect_serial;
    a->effect_serial = -1;
  }
  // An item in the taken state still sits in its cell and can come here again; the flag keeps the
  // effect from being queued twice.
  if (!a->pickup_fx_done) {
    pickup_fx(m, actor);
    m->actors[actor].pickup_fx_done = 1;
  }
  a = &m->actors[actor];
  if (!consume_it) {
    // Without consuming there is no award or reaction; the item only waits for powerup_update to
    // end it.
    a->timer = TAKEN_TIME;
    a->state = POWERUP_TAKEN;
    return 1;
  }
  consume(m, actor, monster, move);
  return 1;
}

int powerup_cell_has_item(const EdiblesManager* m, int building, int row, int column) {
  if (!m) return 0;
  // A released item that still sits behind a window that has not broken open (a neighbouring
  // storey's loss lets items out without breaking their own windows).
  return cell_actor(m, building, row, column) && window_shut(m, building, row, column);
}

// Returns 0 for nothing reachable, 2 for an item to grab and 3 for a hazard. Class 1, an occupied
// cell, is added by powerup_script_call.
int powerup_cell_class(const EdiblesManager* m, int building, int row, int column) {
  if (!m) return 0;
  int cell = -1;
  const PowerupActor* a = cell_actor(m, building, row, column, &cell);
  if (!a) return 0;
  const int type = m->cells[cell].type;
  if (type < 0 || type >= m->type_count || window_shut(m, building, row, column)) return 0;
  return m->types[type].hazard ? 3 : 2;
}

const char* powerup_cell_item_name(const EdiblesManager* m, int building, int row, int column) {
  if (!m) return nullptr;
  const PowerupActor* a = cell_actor(m, building, row, column);
  return a ? a->name : nullptr;
}

// Answers the item script functions with 1 or 0, and returns -1 for a function it does not know so
// that the caller can tell it from a refusal.
int powerup_script_call(EdiblesManager* m, const char* full_name, int building, int row, int column, int occupied,
                        int monster, const char* move) {
  if (!m || !full_name) return -1;
  char who[MONSTER_NAME_CHARS + 1] = "";
  const char* function = full_name;
  if (const char* colons = std::strstr(full_name, "::")) {
    // "Hesker::doGrabPowerup" gives the name "Hesker" and the function "doGrabPowerup". Longer
    // names are cut to fit, and without "::" the name stays empty and the whole text is the
    // function.
    const size_t n = (size_t)(colons - full_name) < MONSTER_NAME_CHARS ? (size_t)(colons - full_name) : MONSTER_NAME_CHARS;
    std::memcpy(who, full_name, n);
    who[n] = 0;
    function = colons + 2;
  }
  // A missing building counts as an empty cell. An occupied cell gets class 1, which makes both
  // canGrabPowerup and canDoPunch answer no.
  const int cls = building < 0 ? 0 : occupied ? 1 : powerup_cell_class(m, building, row, column);
  if (text_equal_nocase(function, "canGrabPowerup")) return cls == 2;
  if (text_equal_nocase(function, "canDoPunch")) return cls == 0 || cls == 3;
  const bool hazard = text_equal_nocase(function, "checkForHazard");
  const bool grab = text_equal_nocase(function, "doGrabPowerup");
  const bool destroy = text_equal_nocase(function, "destroyPowerup");
  if (!hazard && !grab && !destroy) return -1;
  if (occupied || building < 0) return 0;
  const char* item = powerup_cell_item_name(m, building, row, column);
  if (!destroy)
    if (const char* variant = powerup_variant_find(who, function, item))
      return powerup_take(m, building, row, column, monster, variant, 1, move);
  // A hazard check without a variant leaves ordinary items alone.
  if (hazard) return cls == 3 ? powerup_take(m, building, row, column, monster, nullptr, 1, move) : 0;
  // doGrabPowerup consumes the item, while destroyPowerup passes 0 and gets rid of it without its
  // gains, unless it is a cryotube.
  return powerup_take(m, building, row, column, monster, nullptr, grab ? 1 : 0, move);
}

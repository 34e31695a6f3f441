// The ground forces' decisions: the combat truck that drives in, drops its troops group by group
// and drives away; the troop soldiers who run out, shoot, follow, fall back and call out; the
// window soldier who leans out, fires toward the monster and goes back in.
#include <cmath>
#include <cstdio>

#include "common/data_flag.h"
#include "common/rng.h"
#include "military/spawners.h"
#include "military/unit_ai.h"
#include "military/unit_hits.h"
#include "military/unit_queries.h"
#include "military/unit_setup.h"
#include "military/units.h"
#include "world/module_views.h"
#include "common/whole_number.h"

namespace {

constexpr float PI = 3.14159265f;
// Bits of damage_flags: the first is set while troops are coming out, the second stays set after
// the deployment has begun and tells truck_burns about it.
constexpr int32_t TRUCK_DEPLOYING = 0x10;
constexpr int32_t TRUCK_DEPLOYED = 0x40;
constexpr float TRUCK_EXIT_X = 100.0f;
constexpr float TRUCK_EXIT_Y = -5.0f;
constexpr float TRUCK_EXIT_SPEED = 15.0f;
constexpr float TROOP_SPEED = 10.0f;
// Least time between two shouts of the same cue, measured across the groups; group_said further
// limits each group to one.
constexpr float VOICE_GAP = 3.0f;
constexpr int CUE_FALL_BACK = 0;
constexpr int CUE_FIRE = 1;
constexpr int SAID_FALL_BACK = 0;
constexpr int SAID_FIRE = 1;
constexpr float GRENADE_COOLDOWN = 3.0f;
constexpr float HIGH_MONSTER = 10.0f;   // troops do not shoot at a monster this high
constexpr float FACADE_REACH = 6.0f;
// standing sets the think interval to this and takes the same amount off its countdowns, so the
// two must stay equal for these to run in seconds.
constexpr float STANDING_TICK = 0.25f;

// Eighths of a turn starting at +x and going up first; window_fires computes the index, so the
// order must match its angle.
const char* const WINDOW_OCTANTS[8] = {"RM", "RU", "MU", "LU", "LM", "LD", "MD", "RD"};

// ---- Combat trucks ----

bool groups_done(const MilitaryUnit* u) {
  // The second test caps the group index at UNITS_TROOP_GROUPS, however many types the data asks
  // for.
  return u->current_group >= u->troop_type_count || u->current_group >= UNITS_TROOP_GROUPS;
}

// Groups that make no troops would stall the deployment for good: they are passed over.
void skip_empty_groups(MilitaryUnit* u) {
  while (!groups_done(u) && u->troops_made >= u->troop_counts[u->current_group]) {
    u->current_group += 1;
    u->troops_made = 0;
  }
}

// One troop of the current group out of the truck.
void deploy_troop(Units* units, MilitaryUnit* truck) {
  // Removing this draw would shift the random numbers that later calls receive.
  if (units->monster_count > 0) rng_next_float();  // drawn, not used
  const bool odd = truck->troops_made % 2 != 0;
  // Even and odd troops end in two rows. The target subtracts this offset, so with drive_away
  // unset even ones stop 1 above the truck's y and odd ones 0.25 below it.
  truck->troop_offset[1] = (odd ? -3.75f : -5.0f) + (truck->drive_away ? 0.0f : 4.0f);
  // Adds up over the deployment, so troops line up instead of stopping on one spot: on side 1 they
  // end 4 + 2.5 + 1.5 = 8, then 9.5, then 11 from the truck in x.
  truck->troop_offset[0] += 1.5f * truck->side;
  char key[32];
  // Groups count from 0 but the property names from 1, so group 0 reads "TroopType1".
  std::snprintf(key, sizeof key, "TroopType%d", truck->current_group + 1);
  const char* type_name = unit_find_prop_text(truck, key);
  // Set just for this creation and cleared below; otherwise later creations would still find the
  // truck's name here.
  units->spawn_name = unit_given_name(truck);
  MilitaryUnit* troop = nullptr;
  if (type_name && units->ops.find_set_in_file) {
    PropertySet type{};
    units->ops.find_set_in_file(&type, units->ops.ctx, "Objects1_Props", type_name);
    const int index = type.offset ? unit_create(units, type_name, type, PropertySet{}) : -1;
    if (index >= 0) {
      troop = &units->units[index];
      troop->position = truck->position;
      unit_read_type_props(units, troop);
    }
  }
  units->spawn_name = nullptr;
  if (troop) {
    if (truck->is_truck) {
      unit_set_anim(units, troop, "ExitTruck", 0);
      troop->heading = -truck->heading;
    } else {
      unit_set_anim(units, troop, "Running", 1);
    }
    const Vec3 to = vec3(truck->position.x + 4.0f * truck->side + truck->troop_offset[0],
                         truck->position.y - truck->troop_offset[1], 0.0f);
    unit_set_path(troop, truck->position, to, TROOP_SPEED);
    troop->path.flags = 0;
  }
  // Counted even when no troop could be made, so an unknown type uses up its turn instead of
  // holding the deployment up for good.
  truck->troops_made += 1;
  if (truck->troops_made >= truck->troop_counts[truck->current_group]) {
    truck->current_group += 1;
    truck->troops_made = 0;
    skip_empty_groups(truck);
  }
  if (troop) {
    // Only the deployment's last troop runs off with the run sound.
    if (groups_done(truck)) unit_sound(units, troop, unit_find_prop_text(truck, "RunSound"));
    unit_sound(units, troop, unit_find_prop_text(truck, "DeploySound"));
  }
}

void truck_deploys(Units* units, MilitaryUnit* u) {
  // The first call sets the deployment up, and each call including that one drops a troop, which
  // at this interval means one every half second. The call that drops the last troop also ends the
  // deployment.
  if (!(u->damage_flags & TRUCK_DEPLOYING)) {
    u->troops_made = 0;
    u->current_group = 0;
    u->troop_offset[0] = 2.5f;
    u->troop_offset[1] = -5.0f;
    if (u->is_truck) u->flags |= PushOutMonsters;
    u->push_timer = 0.0f;
    u->think_interval = 0.5f;
    u->damage_flags |= TRUCK_DEPLOYING | TRUCK_DEPLOYED;
  }
  skip_empty_groups(u);
  if (!groups_done(u)) deploy_troop(units, u);
  if (!groups_done(u)) return;
  u->think_interval = 1.0f;
  u->damage_flags &= ~TRUCK_DEPLOYING;
  // A truck waits one second and then drives off through behaviour 5; a unit that is not a truck
  // goes to behaviour 3 with no wait.
  if (u->is_truck) {
    u->behaviour = 5;
  } else {
    u->behaviour = 3;
    u->think_interval = 0.0f;
  }
}

int truck_burns(Units* units, MilitaryUnit* u) {
  // Counts by the interval between thinks, so the burn lasts its time in seconds whatever that
  // interval is. At exactly zero the truck still burns for one more think.
  u->burn_time -= u->think_interval;
  unit_show_damage(units, u);
  if (u->burn_time > 0.0f && u->burn_time < 0.25f)
    unit_mark_stop_with_unit(units, unit_effect_at(units, u, unit_type_text(u, "DamageEffect"), nullptr));
  if (u->burn_time >= 0.0f) return 1;
  unit_effect_at(units, u, unit_type_text(u, "ExplodeEffect"), nullptr);
  units_spawner_release(units, u);
  // A truck lost before it began to deploy arms the spawners under its given name; one that had
  // begun does not.
  if (!(u->damage_flags & TRUCK_DEPLOYED)) units_spawners_arm(units, unit_given_name(u), 1);
  return UNIT_REMOVE;
}

// ---- Troops ----

int nearest_monster(const Units* units, const MilitaryUnit* u) { return units_nearest_monster(units, &u->position); }

void fall_back(Units* units, MilitaryUnit* u) {
  const int g = u->group;
  // The shout needs both a group that has not given it yet and a gap of 3 seconds since another
  // group did. The falling back itself happens either way.
  if (!units->group_said[SAID_FALL_BACK][g] && !(units->time - units->cue_stamps[CUE_FALL_BACK] < VOICE_GAP)) {
    const char* voice = rng_next_float() > 0.5f ? "VoiceFallback" : "VoiceCodeRed";
    unit_voice(units, u, unit_find_prop_text(u, voice));
    units->group_said[SAID_FALL_BACK][g] = 1;
    units->cue_stamps[CUE_FALL_BACK] = units->time;
  }
  // soldier_think returns early for this behaviour, so the soldier takes no further decisions
  // there.
  u->behaviour = 64;
  const int m = units_nearest_monster_within(units, &u->position);
  // Runs away from the monster in x: one to the right gives -1, and one to the left, or none,
  // gives 1. With a = 0.4 and b = 0.5 the goal is 40 away in x and at y = -35.
  const float s = m >= 0 && units->monsters[m].position.x > u->position.x ? -1.0f : 1.0f;
  const float a = rng_next_float(), b = rng_next_float();
  unit_set_anim(units, u, "Running", 1);
  unit_set_path(u, u->position, vec3(u->position.x + 100.0f * a * s, -10.0f - 50.0f * b, 0.0f), TROOP_SPEED);
  // Set after unit_set_path and in place of whatever flags the path had.
  u->path.flags = UNIT_PATH_FACE | UNIT_PATH_HOLD;
  unit_arm_weapons(u, 0);
}

void cop_ticks(Units* units, MilitaryUnit* u) {
  u->cop_voice_countdown -= STANDING_TICK;
  u->cop_reload_countdown -= STANDING_TICK;
  if (u->cop_voice_countdown < 0.0f) {
    unit_voice(units, u, unit_find_prop_text(u, "VoiceCop"));
    u->cop_voice_countdown = unit_prop_float(u, "DelayCopVoice", 3.0f, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
  }
  if (u->cop_reload_countdown < 0.0f) {
    const float r = rng_next_float();
    // One round in 30 percent of cases, two in 30 and three in 40, so r = 0.45 gives two. The
    // weapon's own capacity caps it, and the other weapons are not refilled.
    const int32_t rounds = r < 0.3f ? 1 : (r < 0.6f ? 2 : 3);
    if (u->weapon_count > 0) u->weapons[0].ammo_left = rounds < u->weapons[0].ammo ? rounds : u->weapons[0].ammo;
    u->cop_reload_countdown = unit_prop_float(u, "CopReloadDelay", 5.0f, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
  }
}

void standing(Units* units, MilitaryUnit* u) {
  u->think_interval = STANDING_TICK;
  u->fire_voice_delay -= STANDING_TICK;
  if (u->is_cop) {
    cop_ticks(units, u);
  } else if (!units->group_said[SAID_FIRE][u->group] && u->fire_voice_delay < 0.0f &&
             !(units->time - units->cue_stamps[CUE_FIRE] < VOICE_GAP)) {
    unit_voice(units, u, unit_find_prop_text(u, "VoiceFire"));
    units->group_said[SAID_FIRE][u->group] = 1;
    units->cue_stamps[CUE_FIRE] = units->time;
  }
  // Without the path's turn flag no target is looked for, and the soldier goes on to following or
  // idling.
  const int m = (u->path.flags & UNIT_PATH_TURN) && units->monster_count > 0 ? nearest_monster(units, u) : -1;
  if (m >= 0) {
    const Vec3 mp = units->monsters[m].position;
    const float range = units_find_number(u->type_set, "ShootingRange", 20.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
    if (std::fabs(mp.x - u->position.x) < range) {
      if (!u->is_grenadier && mp.z < HIGH_MONSTER) {
        u->target_monster = m;
        unit_arm_weapons(u, 1);
        unit_sound(units, u, unit_find_prop_text(u, "ShootSound"));
        u->behaviour = 8;
      }
      // A monster in range keeps the soldier in place even when he cannot shoot, because it is too
      // high or he is a grenadier; he does not follow it then.
      return;
    }
  }
  if (units_find_flag(u->type_set, "FollowMonster", 0)) {
    const int f = nearest_monster(units, u);
    const float mx = f >= 0 ? units->monsters[f].position.x : u->position.x;
    const float ideal =
        units_find_number(u->type_set, "IdealShootingRange", 5.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
    // Stops short of the monster on the soldier's own side: from x = 10, with a monster at 30 and
    // an ideal range of 5, he runs to 25.
    const float x = mx >= u->position.x ? mx - ideal : mx + ideal;
    unit_set_path(u, u->position, vec3(x, u->position.y, u->position.z), TROOP_SPEED);
    u->path.flags = UNIT_PATH_FACE | UNIT_PATH_HOLD;
    unit_set_anim(units, u, "Running", 0);
    u->behaviour = 4;
    return;
  }
  if (!u->is_grenadier) {
    // Nothing in range and nobody to follow: weapons off and back to waiting in behaviour 16, from
    // which the next think looks again.
    unit_arm_weapons(u, 0);
    u->behaviour = 16;
  }
}

// A grenadier throws when the monster is near along x and low, and its cooldown is over.
bool may_throw(const MilitaryUnit* u, const ModuleMonsterView* m, bool cooled) {
  const float range = units_find_number(u->type_set, "ShootingRange", 20.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
  return std::fabs(m->position.x - u->position.x) < range && m->position.z < HIGH_MONSTER && cooled;
}

// ---- Window soldiers ----

// The facade line of the soldier's building: the middle of its box in y, else the soldier's y.
float facade_line(const Units* units, const MilitaryUnit* u) {
  // The test point is moved half a unit in y, so a soldier slightly below the box still finds his
  // building. If boxes overlap, the last match counts.
  const float x = u->position.x, y = u->position.y + 0.5f;
  float line = u->position.y;
  for (int i = 0; i < units->building_count; i++) {
    const ModuleBuildingView* b = &units->buildings[i];
    if (x >= b->box_min.x && x <= b->box_max.x && y >= b->box_min.y && y <= b->box_max.y)
      line = (b->box_min.y + b->box_max.y) * 0.5f;
  }
  return line;
}

int window_fires(Units* units, MilitaryUnit* u, int m) {
  const Vec3 mp = units->monsters[m].position;
  const float angle = std::atan2(mp.z + 3.0f - u->position.z, mp.x - u->position.x);
  // Rounds to the nearest eighth of a turn: 1.2 radians is 1.53 eighths and gives 2, "MU". The
  // remainder keeps its sign in C++, so straight down and right comes out as -1 and needs the 8
  // added to reach 7, "RD".
  int k = whole_number(std::floor(angle / (PI / 4.0f) + 0.5f)) % 8;
  if (k < 0) k += 8;
  char anim[UNIT_ANIM_NAME_SIZE];
  std::snprintf(anim, sizeof anim, "WindowFiring%s", WINDOW_OCTANTS[k]);
  unit_set_anim(units, u, anim, 0);
  u->target_monster = m;
  unit_arm_weapons(u, 1);
  if (u->age >= u->next_reload_age) {
    unit_refill_weapons(u);
    unit_sound(units, u, units_kept_text(units, u, "ShootSound"));
    // The next refill comes 2 to 4 units of age later, age being what window_soldier_think adds
    // up.
    u->next_reload_age = u->age + 2.0f + 2.0f * rng_next_float();
  }
  if (!u->gun_loaded) {
    unit_sound(units, u, units_kept_text(units, u, "LoadGunSound"));
    u->gun_loaded = 1;
  }
  // Behaviour is left at 2, so the next soldier_window_think decides afresh whether to go on
  // firing.
  return 1;
}

}  // namespace

// Deployment moves a truck from 4 to 5, and the drive away sets 10, which has no case here: from
// then on the path alone carries it. Burning, behaviour 6, is entered from elsewhere.
int truck_think(Units* units, MilitaryUnit* u) {
  switch (u->behaviour) {
    case 4: truck_deploys(units, u); return 1;
    case 5:
      if (u->is_truck) u->flags &= ~PushOutMonsters;
      // Leaves on the side opposite to side, at x = -100 for side 1.
      unit_set_path(u, u->position, vec3(-TRUCK_EXIT_X * u->side, TRUCK_EXIT_Y, 0.0f), TRUCK_EXIT_SPEED);
      unit_sound(units, u, unit_type_text(u, "EngineSound"));
      u->behaviour = 10;
      return 1;
    case 6: return truck_burns(units, u);
    default: return 1;
  }
}

int soldier_think(Units* units, MilitaryUnit* u) {
  u->voice_countdown -= u->think_interval;
  // Soldiers in these two behaviours have nothing left to decide, so they think just once a
  // second. The test comes before the alarm, which keeps a soldier who is already falling back
  // from starting over.
  if (u->behaviour == 32 || u->behaviour == 64) {
    u->think_interval = 1.0f;
    return 1;
  }
  if (u->behaviour != 512 && u->is_grenadier) u->grenade_cooldown -= u->think_interval;
  // The alarm concerns the whole group, but a soldier needs his own flag as well; cops and
  // soldiers already lost ignore it.
  if (units->group_alarm[u->group] && (u->damage_flags & UNIT_DAMAGE_FALL_BACK) && !u->is_cop && u->behaviour != 512) {
    fall_back(units, u);
    return 1;
  }
  if (u->behaviour == 8 || u->behaviour == 16) {
    standing(units, u);
    return 1;
  }
  if (u->behaviour == 512) {
    // Reported before the removal, while the unit can still be read.
    unit_troop_lost(units, u);
    return UNIT_REMOVE;
  }
  return 1;
}

// Steps a soldier through his ground animations. A grenadier's throw goes from 16 to 128, then
// 256, and from there either to another throw or back to 16.
void soldier_ground_think(Units* units, MilitaryUnit* u) {
  const int mi = (u->path.flags & UNIT_PATH_TURN) ? units_nearest_monster(units, &u->position) : -1;
  const ModuleMonsterView* m = mi >= 0 ? &units->monsters[mi] : nullptr;
  if (u->behaviour == 128) {
    if (u->is_grenadier && u->voice_countdown < 0.0f) {
      unit_voice(units, u, unit_find_prop_text(u, "VoiceDuko"));
      u->voice_countdown = unit_prop_float(u, "DelayDukoVoice", 8.0f, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
    }
    // May be -1 when there is no monster or the path lacks the turn flag; this step does not need
    // one, while those after the null test do.
    u->target_monster = mi;
    unit_arm_weapons(u, 1);
    unit_set_anim(units, u, "GroundThrowRecover", 0);
    u->behaviour = 256;
    return;
  }
  if (u->behaviour == 2) {
    unit_set_anim(units, u, "Running", 1);
    u->behaviour = 4;
    return;
  }
  if (!m) return;
  if (u->behaviour == 256) {
    // Disarmed again after one step, so the weapons are on just between the throw and its
    // recovery.
    unit_arm_weapons(u, 0);
    unit_set_anim(units, u, "Idle", 0);
    if (may_throw(u, m, u->grenade_cooldown <= 0.0f)) {
      // Started at the throw and counted down in soldier_think, which sets the shortest time
      // between two throws to about 3 seconds.
      u->grenade_cooldown = GRENADE_COOLDOWN;
      unit_set_anim(units, u, "StandingGroundFiringAngleU", 0);
      if (u->is_grenadier) unit_voice(units, u, unit_find_prop_text(u, "VoiceDuko"));
      u->behaviour = 128;
    } else {
      unit_set_anim(units, u, "Idle", 0);
      u->behaviour = 16;
    }
  } else if (u->behaviour == 16 && u->is_grenadier) {
    if (may_throw(u, m, u->grenade_cooldown < 0.0f)) {
      u->grenade_cooldown = GRENADE_COOLDOWN;
      unit_set_anim(units, u, "StandingGroundFiringAngleU", 0);
      u->behaviour = 128;
    } else {
      unit_set_anim(units, u, "Idle", 0);
      u->behaviour = 16;
    }
  }
}

int window_soldier_think(Units*, MilitaryUnit* u) {
  // Age grows by a fixed amount per call, so it matches seconds only if this runs four times a
  // second. The first five units of it guarantee firing in soldier_window_think.
  u->age += 0.25f;
  return u->behaviour == 9 ? UNIT_REMOVE : 1;
}

// Moves from 1, leaning out, to 2, where firing may repeat, and then to 3, which ends the soldier
// on the next call.
int soldier_window_think(Units* units, MilitaryUnit* u) {
  switch (u->behaviour) {
    case 1:
      unit_set_anim(units, u, "WindowLook", 0);
      u->behaviour = 2;
      return 1;
    case 2: {
      const int m = units_nearest_monster_within(units, &u->position);
      if (m >= 0 && std::fabs(facade_line(units, u) - 5.0f - units->monsters[m].position.y) <= FACADE_REACH) {
        const float r = rng_next_float();
        // A soldier younger than 5 fires whenever a monster is in reach; an older one has an even
        // chance each time of going back in.
        if (r < 0.5f || u->age < 5.0f) return window_fires(units, u, m);
      }
      unit_set_anim(units, u, "WindowReEnter", 0);
      u->behaviour = 3;
      unit_arm_weapons(u, 0);
      return 1;
    }
    case 3: {
      u->behaviour = 0;
      // Pushed before the removal, since the event is made from the unit itself.
      unit_event_on(units, u, UNIT_EVENT_WINDOW_RETURN);
      return UNIT_REMOVE;
    }
    default: return 1;
  }
}

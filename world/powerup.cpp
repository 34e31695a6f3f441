// The upgrade power-up: settings, offer, touch and banner timing.
#include "world/powerup.h"

#include "world/challenge.h"
#include "common/whole_number.h"

// Fills the challenge's power-up settings, which the two functions below then drive through
// c->state: upgrade_update sets 1 when the goals are met, upgrade_try_take turns 1 into 2 on a
// touch, and upgrade_update returns it to 0 once the taken timer has run out. The offer delay must
// reach 0 before a touch counts.
void upgrade_load(Challenge* c, PropertySet s) {
  if (!s.offset) return;
  // The place and reach as distances, the delay as seconds (no number is the default), so that
  // the touch's distance and the countdown stay numbers.
  c->position[0] = props_find_distance(s, "PosX", 0.0f);
  c->position[1] = props_find_distance(s, "PosY", 0.0f);
  c->position[2] = props_find_distance(s, "PosZ", 0.0f);
  c->upgrade_delay = props_find_seconds(s, "UpgradeDelay", 1.0f);
  c->collision_radius = props_find_distance(s, "CollisionRadius", c->collision_radius);
  const char* effect = props_find_string(s, "Effect|AttachEffect");
  if (!effect) effect = props_find_string(s, "AttachEffect");
  if (effect) c->effect_name = effect;
  const char* text = props_find_string(s, "TextID");
  c->text_key = text ? text : "";
  // White stands unless a colour list of three or four numbers follows; with three, the fourth
  // component stays 1.
  for (float& v : c->text_colour) v = 1.0f;
  const PropertySet colour = props_find_set(s, "Color|TextColor");
  if (colour.offset) {
    // One slot more than is used, so that a longer list does not pass for one of four.
    Property items[5];
    const uint32_t n = props_list_kind2(colour, items, 5);
    if (n == 3 || n == 4) {
      for (uint32_t i = 0; i < n; i++)
        c->text_colour[i] = (float)(props_value_whole(items[i]) & 0xFF) / 255.0f;
    }
  }
}

int32_t upgrade_update(Challenge* c, float dt) {
  int32_t result = 0;
  if (!c->offered_once && c->offered_upgrade) {
    if (challenge_check(c)) {
      c->state = 1;
      c->offered_once = 1;
      c->delay_timer = c->upgrade_delay;
      result = UPGRADE_ON_OFFER;
    }
  }
  // Also runs in the call that makes the offer: a delay of 1 with dt 0.25 leaves 0.75.
  if (c->delay_timer > 0.0f) {
    c->delay_timer -= dt;
    if (c->delay_timer < 0.0f) c->delay_timer = 0.0f;
  }
  if (c->state == 2) {
    c->taken_timer -= dt;
    if (c->taken_timer <= 0.0f) {
      c->state = 0;
      return UPGRADE_BANNER_DUE;
    }
  }
  return result;
}

int32_t upgrade_try_take(Challenge* c, Vec3 point, float radius, int32_t* owned) {
  if (c->state != 1 || c->delay_timer > 0.0f) return 0;
  const float dx = point.x - c->position[0], dy = point.y - c->position[1], dz = point.z - c->position[2];
  const float reach = radius + c->collision_radius;
  // Squares are compared, so no root is needed; a touch at exactly the reach still counts.
  if (dx * dx + dy * dy + dz * dz > reach * reach) return 0;
  const int32_t b = c->offered_upgrade;
  if (owned) *owned |= b;
  c->offered_upgrade = 0;
  c->granted_bits = b;
  c->state = 2;
  c->taken_timer = UPGRADE_TAKEN_SECONDS;
  return b;
}

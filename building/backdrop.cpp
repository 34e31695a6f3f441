/*
 * Keeps a small list of axis-aligned boxes standing for distant buildings and picks random target
 * points on them. Loading turns a block's building entries into boxes through the host's
 * callbacks, and collision queries then read that list. The seed lives beside the list and
 * advances only when a query finds a box, so results depend on the seed and on the order of
 * earlier hits.
 */
#include "building/backdrop.h"

#include <cmath>
#include <cstring>

#include "common/rng.h"
#include "common/whole_number.h"
#include "world/block_loader.h"

namespace {

const uint32_t MODULUS = 2147483647u;
const float TWO_TO_MINUS_31 = 4.656612873077393e-10f;
// A template's "Width" in columns of 2.5 units, held so that the building's x stays within
// +-DATA_DISTANCE_MAX past its left edge.
constexpr int32_t WIDTH_MAX = whole_as<int32_t>(DATA_DISTANCE_MAX / 2.5f);

const char* usable(const char* s) {
  if (!s || !s[0] || strcmp(s, "StringNotFound") == 0) return nullptr;
  return s;
}

float draw(Backdrop* b) { return (float)rng_next_state(&b->seed) * TWO_TO_MINUS_31; }

}  // namespace

void backdrop_clear(Backdrop* backdrop) {
  if (backdrop) backdrop->count = 0;
}

void backdrop_set_seed(Backdrop* backdrop, uint32_t value) {
  if (!backdrop) return;
  // Zero would keep a multiplicative generator at zero, so a value such as 2147483647, which
  // reduces to 0, becomes 1.
  backdrop->seed = value % MODULUS;
  if (backdrop->seed == 0) backdrop->seed = 1;
}

int backdrop_load(Backdrop* backdrop, PropertySet block, int enabled, const BackdropHost* host) {
  if (!backdrop) return 0;
  // Emptied before the checks, so a disabled or failed load leaves no boxes from the previous
  // block.
  backdrop->count = 0;
  if (!enabled || !block.offset || !host || !host->find_set || !host->model_bounds) return 0;
  const float back_row = world_back_row_offset(block);
  static Property list[BACKDROP_READ_MAX];
  PropertySet owner = block;
  uint32_t n = props_find_all(block, "BuildingInstance|", &owner, list, BACKDROP_READ_MAX);
  for (uint32_t i = 0; i < n && backdrop->count < BACKDROP_MAX_BUILDINGS; i++) {
    PropertySet entry = props_value_set(owner, list[i]);
    float left = props_find_distance(entry, "LeftEdgeXPos", 0.0f);
    // Written as a negated range so that a NaN edge is skipped too.
    if (!(left >= -50.0f && left < 50.0f)) continue;
    const char* name = props_find_string(entry, "TemplateName");
    if (!name) continue;
    PropertySet tmpl = host->find_set(host->user, name);
    const char* rubble = usable(props_find_string(tmpl, "Shape|RubbleShape"));
    if (!rubble) rubble = usable(props_find_string(tmpl, "RubbleShape"));
    BackdropBuilding b{};
    if (!tmpl.offset || !rubble || host->model_bounds(host->user, rubble, &b.box_min, &b.box_max) != 0) continue;
    const int32_t columns = props_find_within(tmpl, "Width", 0, -WIDTH_MAX, WIDTH_MAX);
    // Half of a 5-unit column per column gives the building's centre: left edge -10 with 4 columns
    // gives x = 0.
    b.x = 2.5f * (float)columns + left;
    b.y = props_find_flag(entry, "Row", 0) ? back_row - BACKDROP_DEPTH : -BACKDROP_DEPTH;
    b.z = 0.0f;
    backdrop->buildings[backdrop->count++] = b;
  }
  return backdrop->count;
}

int backdrop_collide(Backdrop* backdrop, const Vec3* point, float radius, Vec3* out) {
  if (!backdrop || !point || !out) return 0;
  int candidates[BACKDROP_MAX_BUILDINGS];
  int count = 0;
  for (int i = 0; i < backdrop->count && i < BACKDROP_MAX_BUILDINGS; i++) {
    const BackdropBuilding* b = &backdrop->buildings[i];
    const float lo[3] = {b->x + b->box_min.x, b->y + b->box_min.y, b->z + b->box_min.z};
    const float hi[3] = {b->x + b->box_max.x, b->y + b->box_max.y, b->z + b->box_max.z};
    const float p[3] = {point->x, point->y, point->z};
    float d2 = 0.0f;
    for (int a = 0; a < 3; a++) {
      // The gap along one axis, 0 when the point lies between the two faces; the squared gaps sum
      // to the squared distance to the box.
      float d = p[a] < lo[a] ? lo[a] - p[a] : (p[a] > hi[a] ? p[a] - hi[a] : 0.0f);
      d2 += d * d;
    }
    if (d2 <= radius * radius) candidates[count++] = i;
  }
  if (count == 0) return 0;
  // With 3 candidates the product stays at or below 2.99, so even a draw that rounds to 1 picks
  // index 2.
  int pick = whole_number(draw(backdrop) * ((float)count - 0.01f));
  if (pick < 0) pick = 0;
  if (pick >= count) pick = count - 1;
  const BackdropBuilding* b = &backdrop->buildings[candidates[pick]];
  float lx = b->x + b->box_min.x, ly = b->y + b->box_min.y;
  // Keeps half a unit clear of both edges: a box 10 wide gives 0.5 to 9.5 from its left side.
  float x = lx + 0.5f + draw(backdrop) * (b->box_max.x - b->box_min.x - 1.0f);
  float y = ly + 0.5f + draw(backdrop) * (b->box_max.y - b->box_min.y - 1.0f);
  Vec3 target = vec3(x, y, b->z + b->box_max.z);
  Vec3 d = vec3_sub(target, *point);
  float len = vec3_length(d);
  // A roof point beyond the radius is pulled back along the line to it, so it may end up off the
  // roof: at distance 20 with radius 10 it lands halfway.
  if (len > radius && len > 0.0f) target = vec3_add(*point, vec3_scale(d, radius / len));
  *out = target;
  return 1;
}

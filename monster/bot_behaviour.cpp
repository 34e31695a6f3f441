/*
 * Decides, step by step, which building a computer-run monster works on and which class of move
 * the planner is asked for. movectl_behaviour is the way in: it keeps or replaces the target
 * building, advances the timers, and then branches on whether the monster has no target, stands on
 * a roof, is on the ground or hangs on the target's face. The branches read the world through the
 * perception and its optional callbacks, and keep what must last between steps, such as target,
 * side, chosen cell and timers, in the request queue. Where a move needs a direction, the stick is
 * written before the class is chosen.
 */
#include "monster/bot_behaviour.h"

#include <cmath>
#include <cstring>

#include "common/rng.h"
#include "monster/bot_perception.h"
#include "common/whole_number.h"

namespace {

constexpr float SQRT2 = 1.41421356f;

// Borrowed pointers for the length of one call, built on the stack by the public functions;
// nothing may keep a Ctx beyond that.
struct Ctx {
  MoveRequestQueue* q;
  PlannerState* pl;
  MoveGraphPlayer* player;
  const BotPerception* p;
  MoveConditionFn cond;
  void* user;
};

// Null for an index out of range, so an unset target of -1 can be passed in. standing and rubble
// both accept that null: it is not standing, and it counts as rubble.
const BotBuildingSummary* bld(const BotPerception* p, int i) {
  return p && i >= 0 && i < p->building_count ? &p->buildings[i] : nullptr;
}
// Not the opposite of rubble: a building in state 4 is neither. It is not picked as a target, yet
// it still blocks walking and the places to stand.
bool standing(const BotBuildingSummary* b) { return b && b->state >= 1 && b->state <= 3; }
bool rubble(const BotBuildingSummary* b) { return !b || b->state == 0; }

void choose(const Ctx& c, int k, int keep = 0) { planner_choose_class(c.player, c.pl, k, keep, c.cond, c.user); }

// Heads for a named node through the next-hop matrix, else takes free transitions only.
void head_for(const Ctx& c, int named) {
  const int node = c.q->named_nodes[named];
  // A negative entry and a missing path end alike, in the free transitions.
  const int hop = node >= 0 ? planner_next_hop(c.pl, c.player->node, node) : PLANNER_NONE;
  if (hop != PLANNER_NONE)
    planner_choose_toward(c.player, c.pl, PLANNER_CLASS_FREE, hop, c.cond, c.user);
  else
    choose(c, PLANNER_CLASS_FREE);
}

void unit_toward(const float from[2], const float to[2], float u[2], float min2) {
  const float dx = to[0] - from[0], dy = to[1] - from[1];
  const float l2 = dx * dx + dy * dy;
  // Points too close for a direction give (1, 0) instead of a division by nearly nothing. A caller
  // to whom that matters must test the distance itself, as no_target does.
  if (l2 <= min2) {
    u[0] = 1.0f;
    u[1] = 0.0f;
    return;
  }
  const float l = std::sqrt(l2);
  u[0] = dx / l;
  u[1] = dy / l;
}

void normalise(float u[2]) {
  const float l = std::sqrt(u[0] * u[0] + u[1] * u[1]);
  // movectl_goto adds 1 or -1 to a unit vector, which can cancel it: (0, 1) and -1 leave (0, 0).
  // Such a vector stays zero rather than being divided by zero.
  if (l > 0.0f) {
    u[0] /= l;
    u[1] /= l;
  }
}

// The point at which attaching is asked about: side 0 is the low x wall, side 1 the high x wall,
// both at the front corner, and side 2 the front at the low y.
void wall_point(const BotPerception* p, const BotBuildingSummary* b, int side, float out[3]) {
  out[1] = b->min[1];
  out[2] = 0.0f;
  if (side == 0) {
    out[0] = b->min[0];
  } else if (side == 1) {
    out[0] = b->max[0];
  } else if (b->front_columns < 2) {
    out[0] = b->min[0] - 5.0f;
  } else {
    float k = std::floor((p->position[0] - b->min[0]) / 5.0f + 0.5f);
    const float hi = (float)(b->front_columns - 1);
    k = k < 1.0f ? 1.0f : (k > hi ? hi : k);
    out[0] = b->min[0] + 5.0f * k;
  }
}

// Where the body would stand to use that wall, a radius and a width out from it. The callers turn
// a side down when this place lies in another building.
void standing_point(const BotPerception* p, const float wall[3], int side, float out[2]) {
  const float d = p->radius + p->width;
  out[0] = wall[0] + (side == 0 ? -d : side == 1 ? d : 0.0f);
  out[1] = wall[1] - (side == 2 ? d : 0.0f);
}

// Inside the box, grown by R, of a building other than b that is not rubble (one stacked on b
// stands where b stands and does not count).
bool inside_other(const BotPerception* p, int b, const float pt[2]) {
  const float r = p->radius;
  const BotBuildingSummary* own = bld(p, b);
  for (int j = 0; j < p->building_count; j++) {
    const BotBuildingSummary* o = &p->buildings[j];
    if (j == b || rubble(o) || (own && footprints_overlap(own->min, own->max, o->min, o->max))) continue;
    if (pt[0] >= o->min[0] - r && pt[0] <= o->max[0] + r && pt[1] >= o->min[1] - r && pt[1] <= o->max[1] + r)
      return true;
  }
  return false;
}

// Attach columns number the lines between cells, from 0 to `columns` inclusive: with four columns,
// 0 is the low x wall, 4 the high x wall, and 1 to 3 lie on the front.
int side_of_column(int column, int columns) { return column == 0 ? 0 : column == columns ? 1 : 2; }

bool other_attached(const BotPerception* p, int b, int side, int columns) {
  for (int j = 0; j < p->monster_count; j++) {
    const BotMonsterSummary* m = &p->monsters[j];
    if (j == p->own_index || m->attached_building != b) continue;
    // A side of -1 asks about the whole building.
    if (side < 0 || side_of_column(m->attach_column, columns) == side) return true;
  }
  return false;
}

bool other_attached_at(const BotPerception* p, int b, int column) {
  for (int j = 0; j < p->monster_count; j++) {
    const BotMonsterSummary* m = &p->monsters[j];
    if (j != p->own_index && m->attached_building == b && (m->attach_column == column || m->attach_column == column + 1))
      return true;
  }
  return false;
}

int can_attach(const BotPerception* p, int b, const float pt[3]) {
  // Without the callback the answer is -2, which target_still_usable and movectl_choose_side both
  // let pass, so sides can still be chosen.
  return p->can_attach_at ? p->can_attach_at(p->slot, b, pt) : -2;
}

void can_attach_all(const BotPerception* p, int b, const float (*points)[3], int count, int* out) {
  if (p->can_attach_each) {
    p->can_attach_each(p->slot, b, points, count, out);
    return;
  }
  for (int i = 0; i < count; i++) out[i] = can_attach(p, b, points[i]);
}

int side_attach(const BotPerception* p, int side, int* building) {
  *building = -1;
  return p->side_attach ? p->side_attach(p->slot, side, building) : -2;
}

// Without the callback all cells read as outside the grid, so none is intact and choose_cell sends
// the monster up to the roof.
int cell(const BotPerception* p, int b, int storey, int column) {
  return p->cell_level ? p->cell_level(p->slot, b, storey, column) : -1;
}
// No cell (-1, outside the grid) is not intact, else a blow landing above the top storey keeps it punching air.
bool intact(const BotPerception* p, int b, int storey, int column) {
  const int level = cell(p, b, storey, column);
  return level >= 0 && level < 3;
}

// The climbing check for a step; -100 when no check is available.
int climb_check(const BotPerception* p, int vertical, int horizontal) {
  // -100 equals none of the answers tested for: movectl_climb_step then climbs on, and side_step
  // takes its fallback.
  return p->climb_check ? p->climb_check(p->slot, vertical, horizontal) : -100;
}

// A side wall is approached on its own line only when the monster can walk there without
// catching the building's front corner: it is already level with the wall or a whole radius
// clear of it. Otherwise the point lies a radius outside the wall. Half a radius, the test
// alone, flips from step to step against the corner and holds the monster there for good.
bool clear_of_corner(const BotPerception* p, const BotBuildingSummary* b, float gap) {
  return p->position[1] >= b->min[1] || gap >= p->radius;
}

void approach_point(const BotPerception* p, const BotBuildingSummary* b, int side, float out[3], float* a_out) {
  const float q = p->radius, x = p->position[0];
  // a is the clearance kept before the front and c the one beyond the high x wall; 0 aims at the
  // wall itself. With radius 4, a building from x 10 to 30 and the monster at x 20, the body spans
  // 18 to 22 and overlaps the building, so a = 0 and it may walk straight up to the front, while c
  // = 4 leads it round the side.
  float a, c;
  if (b->min[0] < x + q / 2) {
    a = b->max[0] <= x - q / 2 ? q : 0.0f;
    c = x - q / 2 < b->max[0] || !clear_of_corner(p, b, x - b->max[0]) ? q : 0.0f;
  } else {
    a = c = q;
  }
  out[2] = 0.0f;
  if (side == 1) {
    out[0] = b->max[0] + c;
    out[1] = b->centre_y;
  } else if (side == 0) {
    // The counterpart of c for the low x wall: the wall itself is the aim only for a monster
    // already outside it and clear of the corner.
    const bool at_wall = b->min[0] >= x + q / 2 && clear_of_corner(p, b, b->min[0] - x);
    out[0] = b->min[0] - (at_wall ? 0.0f : q);
    out[1] = b->centre_y;
  } else {
    out[0] = b->centre_x;
    out[1] = b->min[1] - a;
  }
  if (a_out) *a_out = a;
}

void retreat_point(const BotPerception* p, const BotBuildingSummary* b, float out[3]) {
  float a;
  float ignored[3];
  approach_point(p, b, 2, ignored, &a);
  out[0] = b->centre_x;
  out[1] = b->min[1] - a;
  out[2] = 0.0f;
}

void movectl_climb_step(const Ctx& c) {
  // On -2 the building is given up, which also clears the target, so the next step chooses again;
  // on 5 the monster mantles instead of climbing on.
  const int a = climb_check(c.p, 1, 0);
  if (a == -2) {
    movectl_avoid_building(c.q, c.q->target_building, c.p);
    choose(c, PLANNER_CLASS_LEAVE_FACE);
  } else if (a == 5) {
    choose(c, PLANNER_CLASS_MANTLE, 1);
  } else {
    choose(c, PLANNER_CLASS_CLIMB);
  }
}

void go(const Ctx& c, const float point[3], int jump, int ignore) {
  movectl_goto(c.q, c.pl, c.player, c.p, point, jump, ignore, c.cond, c.user);
}

// Attacks from the ground in front of the building. The aim is the inner column line nearest in x
// whose ground cell is intact, or the middle of the front when none is. The building is read
// without a null check, so the target must be a valid index.
void movectl_ground_attack(const Ctx& c, int target) {
  const BotPerception* p = c.p;
  const BotBuildingSummary* b = bld(p, target);
  MoveRequestQueue* q = c.q;
  q->approach_side = 2;
  const float x = p->position[0], r = p->radius;
  int best = -1;
  float best_d = 0.0f;
  for (int j = 1; j < b->front_columns; j++) {
    if (!intact(p, target, 0, j)) continue;
    const float d = std::fabs(b->min[0] + 5.0f * (float)j - x);
    if (best < 0 || d < best_d) {
      best = j;
      best_d = d;
    }
  }
  if (best >= 0) {
    q->approach[0] = b->min[0] + 5.0f * (float)best;
    q->approach[1] = b->min[1] - r;
  } else {
    q->approach[0] = b->centre_x;
    // When the body already overlaps the building in x, the aim is the wall itself, not a radius
    // before it.
    const bool spans = !(b->min[0] >= x + r / 2 || b->max[0] <= x - r / 2);
    q->approach[1] = spans ? b->min[1] : b->min[1] - r;
  }
  q->approach[2] = 0.0f;
  const float dx = p->centre[0] - q->approach[0], dy = p->centre[1] - q->approach[1];
  // It strikes only with the body's centre within a radius of the aim and the facing within about
  // 18 degrees of +y (cosine 0.95); until then it keeps walking.
  if (dx * dx + dy * dy > r * r || p->facing[1] < 0.95f)
    go(c, q->approach, 0, target);
  else
    choose(c, PLANNER_CLASS_ATTACK, 1);
}

// Drops a target that cannot be reached from where the monster stands.
// A side-attach answer asked this step (side -1: none). The ask changes only the asker's own
// candidate spot, which the same ask writes again alike, so its answer stands until the world moves.
struct SideAsk {
  int side = -1;
  int answer = 0;
  int building = -1;
};

bool target_still_usable(const Ctx& c, SideAsk* asked) {
  const BotPerception* p = c.p;
  MoveRequestQueue* q = c.q;
  const BotBuildingSummary* b = bld(p, q->target_building);
  if (!standing(b)) return false;
  // A monster on a face has already arrived, so the tests of the way there are left out and no
  // side-attach answer is recorded.
  if (p->attached_building >= 0) return true;
  const int side = q->approach_side;
  if (side < 0 || side > 2) return false;
  float wall[3], stand[2];
  wall_point(p, b, side, wall);
  const int a = can_attach(p, q->target_building, wall);
  // These are the same three answers that movectl_choose_side accepts. If the lists differed, a
  // side could be chosen in one step and dropped in the next, again and again.
  if (a != 1 && a != -2 && a != -9) return false;
  standing_point(p, wall, side, stand);
  if (inside_other(p, q->target_building, stand)) return false;
  int found;
  const int s = side_attach(p, side, &found);
  *asked = SideAsk{side, s, found};
  return s != -5 && s != -6;
}

void choose_building(const Ctx& c) {
  const BotPerception* p = c.p;
  MoveRequestQueue* q = c.q;
  q->target_building = -1;
  q->approach_side = 3;
  q->attack_point_set = 0;
  q->cell_chosen = 0;
  int best_row = 0, best_side = 3;
  float best_d = 0.0f;
  for (int i = 0; i < p->building_count; i++) {
    const BotBuildingSummary* b = &p->buildings[i];
    if (!standing(b)) continue;
    const int side = movectl_choose_side(p, i);
    if (side == 3) continue;
    const float dx = p->position[0] - b->centre_x, dy = p->position[1] - b->centre_y, dz = p->position[2] - b->base_z;
    float d = dx * dx + dy * dy + dz * dz;
    // A building that another monster hangs on is taken only while nothing else is found, and then
    // at the far distance, so that a nearer free one later in the list replaces it if its row is
    // the same or lower.
    if (other_attached(p, i, -1, b->front_columns)) {
      if (q->target_building >= 0) continue;
      d = BOT_FAR_DISTANCE2;
    }
    // Half the draws treat the avoided building like an occupied one; the other half let it
    // compete normally. The random number is drawn only for this building, after the tests above,
    // so moving this block changes the random sequence.
    if (i == q->avoided_building) {
      const double draw = (double)rng_additive_next() * (1.0 / 4294967296.0);
      if (draw <= 0.5) {
        if (q->target_building >= 0) continue;
        d = BOT_FAR_DISTANCE2;
      }
    }
    // The row outranks the distance: a far building in a lower row beats a near one in a higher
    // row.
    const bool better =
        q->target_building < 0 || b->row < best_row || (b->row == best_row && d < best_d);
    if (!better) continue;
    q->target_building = i;
    best_row = b->row;
    best_d = d;
    best_side = side;
  }
  if (q->target_building >= 0) {
    q->approach_side = best_side;
    // The time limit runs per target, so it starts again here.
    q->time_on_target = 0.0f;
    approach_point(p, bld(p, q->target_building), best_side, q->approach, nullptr);
  }
}

// A roof that still stands is broken from above; from any other the monster moves on to its
// target. The caller must have ruled out rubble and a bad index, as the building is read
// unchecked.
void on_roof(const Ctx& c, int roof) {
  const BotPerception* p = c.p;
  MoveRequestQueue* q = c.q;
  const BotBuildingSummary* r = bld(p, roof);
  q->attack_point_set = 0;
  q->cell_chosen = 0;
  const float centre[3] = {r->centre_x, r->centre_y, 0.0f};
  const float dx = centre[0] - p->position[0], dy = centre[1] - p->position[1];
  const float d2 = dx * dx + dy * dy, R = p->radius;
  const bool air = p->mode == 1 || p->mode == 2;
  if (standing(r)) {
    if (!p->rage_or_smash) {
      if (d2 > R * R)
        go(c, centre, 0, roof);
      else
        head_for(c, BOT_NODE_PUNCH_DOWN);
    } else if (air && d2 <= 2.25f * R * R) {
      // 2.25 R squared is a reach of 1.5 radii. In the air that near the centre the monster
      // strikes; otherwise it takes the class that movectl_goto also uses for jumps, steering
      // toward the centre if already in the air.
      choose(c, PLANNER_CLASS_ATTACK);
    } else {
      if (air) unit_toward(p->position, centre, q->stick, 0.000001f);
      choose(c, PLANNER_CLASS_LEAVE_FACE);
    }
    return;
  }
  const BotBuildingSummary* t = bld(p, q->target_building);
  if (!t || q->target_building == roof) {
    choose(c, PLANNER_CLASS_LEAVE_FACE);
    return;
  }
  q->approach[0] = t->centre_x;
  q->approach[1] = t->centre_y;
  q->approach[2] = t->max[2];
  q->approach_side = movectl_choose_side(p, q->target_building);
  float u[2];
  unit_toward(p->position, q->approach, u, 0.000001f);
  // It jumps only when facing the target within about 26 degrees (cosine 0.9). Otherwise it walks
  // that way first, with the roof it stands on not counted as an obstacle.
  if (u[0] * p->facing[0] + u[1] * p->facing[1] >= 0.9f)
    go(c, q->approach, 1, -1);
  else
    go(c, q->approach, 0, roof);
}

// The facing that looks at the wall from outside: +x for the low x wall, -x for the high x wall
// and +y for the front.
bool faces_side(const BotPerception* p, int side) {
  if (side == 0) return p->facing[0] >= 0.95f;
  if (side == 1) return p->facing[0] <= -0.95f;
  return p->facing[1] >= 0.95f;
}

void on_ground(const Ctx& c, const SideAsk& asked) {
  const BotPerception* p = c.p;
  MoveRequestQueue* q = c.q;
  const int target = q->target_building;
  const BotBuildingSummary* b = bld(p, target);
  q->attack_point_set = 0;
  q->cell_chosen = 0;
  // Buildings of fewer than two storeys are never climbed, and an avoided one that was chosen all
  // the same is worked on from the ground.
  if (b->storey_count < 2 || target == q->avoided_building) {
    movectl_ground_attack(c, target);
    return;
  }
  // The side's wall was asked about by the choice; the side attach between asks nothing that
  // moves a monster, so that answer stands.
  float wall[3], stand[2];
  // movectl_choose_side writes the wall and this answer only when it finds a side, so the wall
  // must not be read before the test for 3.
  int ca = -2;
  const int side = movectl_choose_side(p, target, wall, &ca);
  q->approach_side = side;
  if (side == 3) {
    q->target_building = -1;
    choose(c, PLANNER_CLASS_IDLE);
    return;
  }
  approach_point(p, b, side, q->approach, nullptr);
  int found = asked.building;
  // The earlier answer holds for one side only. The side is chosen anew from the present position
  // and may differ, and then a new ask also replaces `found`.
  const int sa = asked.side == side ? asked.answer : side_attach(p, side, &found);
  standing_point(p, wall, side, stand);
  if (inside_other(p, target, stand)) ca = -5;
  const bool air = p->mode == 1 || p->mode == 2;
  if (sa == 1 && found == target) {
    // The climb starts only on the ground and facing the wall. Otherwise the monster keeps moving
    // toward it, and the next step looks again.
    if (!air && faces_side(p, side)) {
      int named = BOT_NODE_TRANSITION_FRONT;
      if (side != 2) {
        // The mirror swaps left and right: side 0 uses the left transition unmirrored and the
        // right one mirrored.
        const bool left = (side == 0) != (p->mirrored != 0);
        named = left ? BOT_NODE_TRANSITION_SIDE_L : BOT_NODE_TRANSITION_SIDE_R;
      }
      head_for(c, named);
    } else {
      go(c, side < 2 ? q->approach : wall, 0, target);
    }
  } else if (ca == -5 || ca == -6) {
    q->target_building = -1;
    choose(c, PLANNER_CLASS_IDLE);
  } else if (sa == -2 || sa == -3) {
    movectl_ground_attack(c, target);
  } else {
    go(c, q->approach, air ? 1 : 0, target);
  }
}

// Picks the next intact cell along the current storey, or above it, or the roof.
void choose_cell(const Ctx& c, const BotBuildingSummary* b, int storey, int column) {
  const BotPerception* p = c.p;
  MoveRequestQueue* q = c.q;
  // `far` is one more than the column count, greater than the distance between two cells of a
  // storey, so it stands for nothing usable on that side.
  const int target = q->target_building, cols = b->front_columns, far = cols + 1;
  int left = -1, right = -1;
  for (int j = column - 1; j >= 0 && left < 0; j--)
    if (intact(p, target, storey, j)) left = j;
  for (int j = column + 1; j < cols && right < 0; j++)
    if (intact(p, target, storey, j)) right = j;
  const int dl = left >= 0 && !other_attached_at(p, target, left) ? column - left : far;
  const int dr = right >= 0 && !other_attached_at(p, target, right) ? right - column : far;
  // On the middle line of a building at most two columns wide, the monster looks only upward.
  bool above = cols <= 2 && p->attach_column == 1;
  if (!above) {
    int taken = -1, d = 0;
    // The nearer side wins. Equal distances of 1 go right, while equal distances above 1, or
    // nothing on either side, send the monster up. At column 2 of 4 with only cell 0 intact, the
    // left distance is 2 and the right one 5, so cell 0 is taken.
    if (dl < dr && dl <= cols) {
      taken = left;
      d = dl;
    } else if (dr >= far || (dl == dr && dl > 1)) {
      above = true;
    } else {
      taken = right;
      d = dr;
    }
    if (taken >= 0) {
      q->target_column = taken;
      // When the cell is not next to this one, the climb goes one storey higher on the way, except
      // from the top storey. The row and column may then name a cell that is not intact, and
      // on_face chooses again.
      q->target_storey = d > 1 && storey < b->storey_count - 1 ? storey + 1 : storey;
    }
  }
  if (above) {
    q->target_column = column;
    // The storey count itself, one past the last storey, means the roof and stays when the column
    // has no intact cell higher up.
    q->target_storey = b->storey_count;
    for (int s = storey + 1; s < b->storey_count; s++) {
      if (intact(p, target, s, column)) {
        q->target_storey = s;
        break;
      }
    }
  }
  q->cell_chosen = 1;
}

void side_step(const Ctx& c, int direction, bool else_roof, int storeys) {
  const int a = climb_check(c.p, 0, direction);
  if (a == 3 || a == 4) {
    choose(c, PLANNER_CLASS_SIDE_STEP, 1);
  } else if (else_roof) {
    // Setting the roof as the goal makes the climb last: on_face keeps that goal on later steps
    // instead of trying the same blocked side step again.
    c.q->target_storey = storeys;
    movectl_climb_step(c);
  } else {
    choose(c, PLANNER_CLASS_FREE);
  }
}

void on_face(const Ctx& c) {
  const BotPerception* p = c.p;
  MoveRequestQueue* q = c.q;
  const int target = q->target_building;
  const BotBuildingSummary* b = bld(p, target);
  // The target was standing when it was checked or chosen in this step, so this applies only if
  // its state has changed since.
  if (b->state >= 4) {
    choose(c, PLANNER_CLASS_LEAVE_FACE);
    return;
  }
  int column = p->attach_column, storey = p->attach_storey;
  if (q->attack_point_set) {
    const float x = p->mirrored ? -q->attack_point[0] : q->attack_point[0];
    column = whole_number(std::floor((float)p->attach_column + x / 5.0f));
    // Storeys are 3 units high and the lowest starts 6 above the base; the 6.02 keeps a low blow
    // in storey 0. With base 0 and z 14, 8 / 3 gives storey 2.
    const float z = std::fmax(b->base_z + 6.02f, p->position[2] + q->attack_point[2]);
    storey = whole_number(std::floor((z - b->base_z - 6.0f) / 3.0f));
  }
  // The attach line on the high x wall equals the column count, one past the last cell, so it is
  // pulled back. The storey has no upper limit, since intact rejects cells above the grid.
  column = column < 0 ? 0 : (column > b->front_columns - 1 ? b->front_columns - 1 : column);
  storey = storey < 0 ? 0 : storey;
  q->current_storey = storey;
  q->current_column = column;
  const int storeys = b->storey_count;
  // An intact cell within reach is struck even if another one was chosen, unless the goal is the
  // roof. While the hold-off runs, the monster strikes only on the storey it was heading for.
  const bool staying = (q->hold_off <= 0.0f && q->target_storey < storeys) ||
                       (q->hold_off > 0.0f && storey == q->target_storey && storey < storeys);
  if (intact(p, target, storey, column) && staying) {
    q->cell_chosen = 0;
    choose(c, PLANNER_CLASS_ATTACK, 1);
    return;
  }
  // A choice lasts over several steps and is made again only when it was cleared, lies above the
  // roof, or its cell is no longer intact, perhaps through another monster's blows.
  if (!q->cell_chosen || q->target_storey > storeys ||
      (q->target_storey < storeys && !intact(p, target, q->target_storey, q->target_column)))
    choose_cell(c, b, storey, column);
  // Height is settled before sideways movement, so the side steps below happen on the goal's own
  // storey.
  if (storey < q->target_storey) {
    movectl_climb_step(c);
    return;
  }
  if (storey > q->target_storey) {
    choose(c, PLANNER_CLASS_DROP);
    return;
  }
  // Unmirrored, the monster steps right directly; mirrored, it steps left. For the other direction
  // it turns first, or, unmirrored with a mirror request present, steps left. If a step in its
  // direct way is blocked, it climbs for the roof, but a blocked left step after that request
  // takes a free transition.
  const bool to_left = q->target_column < column, to_right = q->target_column > column;
  if (!to_left && !to_right) {
    movectl_climb_step(c);
  } else if (!p->mirrored) {
    if (to_left && !p->mirror_request)
      choose(c, PLANNER_CLASS_TURN_ON_FACE);
    else if (to_left)
      side_step(c, -1, false, storeys);
    else if (p->mirror_request)
      choose(c, PLANNER_CLASS_TURN_ON_FACE);
    else
      side_step(c, 1, true, storeys);
  } else if (to_right) {
    choose(c, PLANNER_CLASS_TURN_ON_FACE);
  } else {
    side_step(c, -1, true, storeys);
  }
}

// The standing building a building choice would rank first if it had a usable side: the lowest
// row, then the nearest; -1 when none stands.
int first_standing(const BotPerception* p) {
  int best = -1;
  float best_d = 0.0f;
  for (int i = 0; i < p->building_count; i++) {
    const BotBuildingSummary* b = &p->buildings[i];
    if (!standing(b)) continue;
    const float dx = p->position[0] - b->centre_x, dy = p->position[1] - b->centre_y, dz = p->position[2] - b->base_z;
    const float d = dx * dx + dy * dy + dz * dz;
    if (best < 0 || b->row < p->buildings[best].row || (b->row == p->buildings[best].row && d < best_d)) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

void no_target(const Ctx& c, float dt) {
  const BotPerception* p = c.p;
  MoveRequestQueue* q = c.q;
  if (p->attached_building >= 0) {
    choose(c, PLANNER_CLASS_LEAVE_FACE);
    return;
  }
  // A building stands but none has a usable side: the monsters' bodies can keep one another
  // from every side of the last one (the buildings of a block stacked at one place crowd them
  // around it), and their blows at each other need not move any of them. After as long as a
  // monster may work on one building, the first standing one is brought down, as that time on a
  // target brings it down; waiting on a side for good, they left the block unended.
  const int waiting_on = first_standing(p);
  // Time counts only while some building stands, and movectl_behaviour sets it back to 0 as soon
  // as there is a target again.
  q->time_without_target = waiting_on >= 0 ? q->time_without_target + dt : 0.0f;
  if (q->time_without_target > BOT_TARGET_TIME_LIMIT) {
    if (p->collapse) p->collapse(p->slot, waiting_on);
    q->time_without_target = 0.0f;
  }
  int near = -1;
  float near_d2 = 0.0f;
  for (int j = 0; j < p->monster_count; j++) {
    if (j == p->own_index) continue;
    const float dx = p->monsters[j].position[0] - p->position[0], dy = p->monsters[j].position[1] - p->position[1];
    const float d2 = dx * dx + dy * dy;
    if (near < 0 || d2 < near_d2) {
      near = j;
      near_d2 = d2;
    }
  }
  if (near < 0) {
    choose(c, PLANNER_CLASS_IDLE);
    return;
  }
  const BotMonsterSummary* m = &p->monsters[near];
  if (near_d2 >= 15.0f * 15.0f) {
    go(c, m->position, 0, m->attached_building);
    return;
  }
  const BotBuildingSummary* mb = bld(p, m->attached_building);
  // The nearest monster hangs on a building and this one is in front of it, so it walks toward -y,
  // away from the front wall.
  if (mb && p->position[1] < mb->min[1]) {
    q->stick[0] = 0.0f;
    q->stick[1] = -1.0f;
    choose(c, PLANNER_CLASS_WALK);
    return;
  }
  float u[2];
  unit_toward(p->position, m->position, u, 0.0f);
  // With both at the same place the direction means nothing, so the facing is not asked for and
  // the monster strikes.
  if (std::sqrt(near_d2) >= 0.000001f && u[0] * p->facing[0] + u[1] * p->facing[1] < 0.95f)
    go(c, m->position, 0, m->attached_building);
  else
    choose(c, PLANNER_CLASS_ATTACK, 1);
}

}  // namespace

void movectl_behaviour(MoveRequestQueue* q, PlannerState* planner, MoveGraphPlayer* player, float dt,
                       MoveConditionFn condition, void* user) {
  const BotPerception* p = q->perception;
  if (!p) return;
  const Ctx c{q, planner, player, p, condition, user};
  // Written as a negation so that a health that is not a number also leads to the respawn node.
  if (!(p->health > 0.0f)) {
    head_for(c, BOT_NODE_RESPAWN);
    return;
  }
  SideAsk asked;
  if (!target_still_usable(c, &asked)) {
    asked = SideAsk{};
    choose_building(c);
  }
  if (q->target_building < 0) {
    no_target(c, dt);
    return;
  }
  q->time_without_target = 0.0f;
  const int target = q->target_building;
  // For a monster on a building other than its target neither branch at the end runs, so this is
  // the step's only choice.
  if (p->attached_building >= 0 && p->attached_building != target) choose(c, PLANNER_CLASS_LEAVE_FACE);
  q->avoided_time -= dt;
  // The mark is dropped once another building is the target or the time is up. It is tested after
  // the choice above, so it has already had its effect there, and on_ground still sees it if the
  // avoided building was chosen.
  if (q->avoided_building != target || q->avoided_time <= 0.0f) q->avoided_building = -1;
  q->hold_off = q->hold_off > dt ? q->hold_off - dt : 0.0f;
  q->time_on_target += dt;
  if (q->time_on_target > BOT_TARGET_TIME_LIMIT) {
    if (p->collapse) p->collapse(p->slot, target);
    asked = SideAsk{};  // the building falls: ask again
    q->time_on_target = 0.0f;
  }
  if (p->attached_building < 0) {
    const BotBuildingSummary* roof = bld(p, p->roof_building);
    if (roof && !rubble(roof))
      on_roof(c, p->roof_building);
    else
      on_ground(c, asked);
  } else if (p->attached_building == target) {
    on_face(c);
  }
}

void movectl_set_attack_point(MoveRequestQueue* q, const float offset[3], int mirrored) {
  // on_face negates x again when mirrored, so the offset comes back as given only if the mirror
  // state is the same then. An offset of 3 stored unmirrored is read as -3 after a turn.
  q->attack_point[0] = mirrored ? -offset[0] : offset[0];
  q->attack_point[1] = offset[1];
  q->attack_point[2] = offset[2];
  q->attack_point_set = 1;
}

int movectl_set_target_side(MoveRequestQueue* q, int building, int column, int columns) {
  // The time on target and the chosen cell are left alone here. The column rule must match
  // side_of_column, which judges the other monsters' sides.
  q->target_building = building;
  q->approach_side = column == 0 ? 0 : column == columns ? 1 : 2;
  return q->approach_side;
}

// Clearing the target makes the next check fail, so a new building is chosen then, with this one
// held back on half the draws. The approach point is moved to the front of the avoided building,
// if it can be looked up.
void movectl_avoid_building(MoveRequestQueue* q, int building, const BotPerception* perception) {
  q->avoided_building = building;
  q->avoided_time = BOT_AVOID_TIME;
  q->approach_side = 2;
  q->target_building = -1;
  q->attack_point_set = 0;
  q->cell_chosen = 0;
  if (const BotBuildingSummary* b = bld(perception, building)) retreat_point(perception, b, q->approach);
}

void movectl_hold_off(MoveRequestQueue* q) {
  // Without a behaviour request in the queue nothing is held off.
  for (int i = 0; i < q->count && i < MOVEREQ_MAX; i++)
    if (q->requests[i].kind == MOVEREQ_BEHAVIOUR) {
      q->hold_off = BOT_HOLD_OFF_TIME;
      return;
    }
}

// The nearest usable side, or 3 for none. The wall and the answer are written only when both
// pointers are given and a side was found, so callers must set their own defaults.
int movectl_choose_side(const BotPerception* p, int building, float wall_out[3], int* answer) {
  const BotBuildingSummary* b = bld(p, building);
  if (!b) return 3;
  // Every side's wall is asked about, so they are asked together.
  float walls[3][3];
  int answers[3];
  for (int side = 0; side < 3; side++) wall_point(p, b, side, walls[side]);
  can_attach_all(p, building, walls, 3, answers);
  int best = 3;
  float best_d = 0.0f;
  for (int side = 0; side < 3; side++) {
    const float* wall = walls[side];
    float stand[2];
    const int a = answers[side];
    if (a != 1 && a != -2 && a != -9) continue;
    standing_point(p, wall, side, stand);
    if (inside_other(p, building, stand)) continue;
    if (other_attached(p, building, side, b->front_columns)) continue;
    const float dx = wall[0] - p->position[0], dy = wall[1] - p->position[1], dz = -p->position[2];
    const float d = dx * dx + dy * dy + dz * dz;
    if (best == 3 || d < best_d) {
      best = side;
      best_d = d;
    }
  }
  if (best < 3 && wall_out && answer) {
    std::memcpy(wall_out, walls[best], sizeof walls[best]);
    *answer = answers[best];
  }
  return best;
}

void movectl_goto(MoveRequestQueue* q, PlannerState* planner, MoveGraphPlayer* player, const BotPerception* p,
                  const float point[3], int jump, int ignore_building, MoveConditionFn condition, void* user) {
  const Ctx c{q, planner, player, p, condition, user};
  float u[2];
  unit_toward(p->position, point, u, 0.000001f);
  // A jump goes straight for the point; obstacles are not looked at.
  if (jump) {
    q->stick[0] = u[0];
    q->stick[1] = u[1];
    choose(c, PLANNER_CLASS_LEAVE_FACE);
    return;
  }
  const BotBuildingSummary* ignored = bld(p, ignore_building);
  // The avoidance below needs a building to ignore: with -1 the monster walks in a straight line,
  // past no one and round nothing.
  if (!p->flow_sequence && ignore_building >= 0) {
    // The nearest building the ray toward the goal meets, other than the one to ignore.
    int hit = -1;
    float hit_t = 0.0f;
    for (int j = 0; j < p->building_count; j++) {
      const BotBuildingSummary* b = &p->buildings[j];
      if (rubble(b)) continue;
      // t0 and t1 bound the part of the ray inside the box, narrowed axis by axis. From (0, 0)
      // toward (1, 0), a box with x 10 to 20 and y -5 to 5 is met at 10. Starting t0 at 0 rules
      // out buildings behind, whose t1 is negative.
      float t0 = 0.0f, t1 = 1e30f;
      bool miss = false;
      for (int a = 0; a < 2 && !miss; a++) {
        const float o = p->position[a], d = u[a];
        // A ray parallel to this axis cannot be divided by d; it misses unless it starts between
        // the two walls.
        if (std::fabs(d) < 1e-9f) {
          miss = o < b->min[a] || o > b->max[a];
          continue;
        }
        float ta = (b->min[a] - o) / d, tb = (b->max[a] - o) / d;
        if (ta > tb) std::swap(ta, tb);
        t0 = std::fmax(t0, ta);
        t1 = std::fmin(t1, tb);
        miss = t0 > t1;
      }
      if (miss) continue;
      if (hit < 0 || t0 < hit_t) {
        hit = j;
        hit_t = t0;
      }
    }
    if (hit >= 0 && hit != ignore_building) {
      // The detour goes round the front: first toward -y until below -5, then along x toward the
      // goal's side. At y 2 the stick is (0, -1), at y -6 it is (1, 0) for a goal at higher x.
      q->stick[0] = p->position[1] >= -5.0f ? 0.0f : (u[0] < 0.0f ? -1.0f : 1.0f);
      q->stick[1] = p->position[1] >= -5.0f ? -1.0f : 0.0f;
      choose(c, PLANNER_CLASS_WALK);
      return;
    }
    for (int j = 0; j < p->monster_count; j++) {
      const BotMonsterSummary* m = &p->monsters[j];
      if (j == p->own_index || m->hidden) continue;
      const float R = p->radius;
      const float gx = point[0] - m->position[0], gy = point[1] - m->position[1];
      const float sx = p->position[0] - point[0], sy = p->position[1] - point[1];
      const float reach = 1.5f * (m->body_radius + R);
      // Another monster within 1.5 radii of the goal holds the spot, so once this one is near the
      // goal too it strikes instead of pushing on.
      if (gx * gx + gy * gy <= 2.25f * R * R && sx * sx + sy * sy <= reach * reach) {
        q->stick[0] = u[0];
        q->stick[1] = u[1];
        choose(c, PLANNER_CLASS_ATTACK, 1);
        return;
      }
      const BotMonsterSummary* own = p->own_index >= 0 && p->own_index < p->monster_count ? &p->monsters[p->own_index] : nullptr;
      const float ox = own ? own->body_centre[0] : p->position[0], oy = own ? own->body_centre[1] : p->position[1];
      const float cx = m->body_centre[0] - ox, cy = m->body_centre[1] - oy;
      // Dividing by 0.75 starts the turn a third before the bodies touch: radii of 3 and 3 give 8.
      const float near = (m->body_radius + R) / 0.75f;
      if (cx * cx + cy * cy < near * near) {
        // Of two computer monsters on the ground, the one at the higher y bends toward +y and the
        // other toward -y, so they part instead of turning the same way. For other monsters the
        // bend is toward -y.
        const bool raise = m->computer && m->attached_building < 0 && m->position[1] <= p->position[1];
        u[1] += raise ? 1.0f : -1.0f;
        normalise(u);
      }
    }
    // For a goal at or before the building's front, with the building wholly ahead in x, the path
    // bends toward -y so that the body clears the front corner.
    if (ignored && point[1] <= ignored->min[1] && point[1] < p->position[1] + p->radius) {
      const float gap = p->radius + SQRT2 * p->width;
      if ((u[0] < 0.0f && ignored->max[0] <= p->position[0] - gap) ||
          (u[0] > 0.0f && ignored->min[0] >= p->position[0] + gap)) {
        u[1] -= 1.0f;
        normalise(u);
      }
    }
  }
  q->stick[0] = u[0];
  q->stick[1] = u[1];
  choose(c, PLANNER_CLASS_WALK);
}

#include "monster/monster_step.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "common/float_minmax.h"
#include "common/float_wrap.h"
#include "common/rng.h"
#include "common/trace.h"
#include "military/ai_objects.h"
#include "model/instance.h"
#include "monster/bot_behaviour.h"
#include "monster/bot_perception.h"
#include "monster/climbing.h"
#include "monster/monster_slot.h"
#include "monster/motion.h"
#include "monster/move_log.h"
#include "monster/node_clip.h"
#include "monster/script_events.h"
#include "world/characters.h"
#include "world/collision.h"
#include "world/flow_director.h"
#include "world/monster_anim.h"
#include "world/water.h"
#include "world/world.h"

namespace {

constexpr float RAD = 0.017453292f;
constexpr float PLAY_AREA_X = 75.0f;
constexpr float LEASH_X = 30.0f;
constexpr float HEIGHT_CEILING = 70.0f;
constexpr float LANDING_MARGIN = 3.0f;
constexpr float MIN_SCALE_FOR_MOVES = 0.3f;
constexpr int ACTION_LANDING = 56;
constexpr int ACTION_DEATH = 67;
static_assert(MDATA_MOVE_MAX <= MONSTER_RESPAWN_OVERDUE, "no move holds a monster longer than a down one waits");

const MoveGraphNode* node_of(const MonsterSlot* s, int n) { return mgraph_node(&s->graph, n); }

float scale_of(const MonsterSlot* s) { return s->scale > 0.0f ? s->scale : 1.0f; }
float radius_of(const MonsterSlot* s) {
  const float r = s->graph.tuning[MDATA_TUNING_COLLISION_RADIUS];
  return r > 0.0f ? r : MONSTER_DEFAULT_RADIUS;
}
float height_of(const MonsterSlot* s) {
  const float h = s->graph.tuning[MDATA_TUNING_COLLISION_HEIGHT];
  return h > 0.0f ? h : MONSTER_DEFAULT_HEIGHT;
}

// The slot array the slot belongs to: the players' slots are indexed by player.
MonsterSlot* slot_array(MonsterSlot* s) { return s - s->player_index; }

// The collision centre at the feet' height, the radius and half height of the collision box.
void collision_centre(const MonsterSlot* s, float c[3], float* radius, float* half_height) {
  monster_foot_point(s, &c[0], &c[1], &c[2]);
  *radius = scale_of(s) * radius_of(s);
  *half_height = scale_of(s) * height_of(s);
}

bool hidden_in_scene(World* w, int index) {
  ModelInstance* inst = nullptr;
  return mslot_usable(&w->scene, index, &inst) && inst->hidden;
}

// The stick turned onto the ground by the camera axes, or the planner's for a planner-driven
// monster.
void world_stick(const MonsterSlot* s, float* wx, float* wy) {
  if (s->planner_driven) {
    *wx = s->moves.stick[0];
    *wy = s->moves.stick[1];
    return;
  }
  const float sx = s->input.left_x, sy = s->input.left_y;
  *wx = sx * s->camera_right[0] - sy * s->camera_forward[0];
  *wy = sx * s->camera_right[1] - sy * s->camera_forward[1];
}

void move_frame(MonsterSlot* s, float right, float forward) {
  float sn, c;
  sincos_cache(&s->heading_trig, s->heading * RAD, &sn, &c);
  s->x += c * right - sn * forward;
  s->y += sn * right + c * forward;
}

void print_node_change(const MonsterSlot* s, int old_node, int taken) {
  const MoveGraphNode* o = node_of(s, old_node);
  const MoveGraphNode* n = node_of(s, s->player.node);
  const char* on = o && o->name ? o->name : "?";
  const char* nn = n && n->name ? n->name : "?";
  const char* clip = n && n->clip ? n->clip : "-";
  const bool trace = trace_on(TRACE_ALL);
  if (s->player_index > 0) printf("[%d] ", s->player_index + 1);
  if (trace)
    printf("%s -> %s (%s) by %d\n", on, nn, clip, taken);
  else
    printf("%s -> %s (%s)\n", on, nn, clip);
}

// Where the old node's root ended, for carrying the monster's place over into the new node's
// clip: the base point and orientation (column-major axes).
struct RootBase {
  bool sampled;
  float point[3];
  Mat3 axes;
  Vec3 position;   // the root as sampled, handed to the row after the change
  Quat rotation;
};

// The old node's root at its end time: the axes it moved along baked in keep their start
// values, and its turn is taken back out of the orientation.
RootBase sample_base(MonsterSlot* s, World* w, int old_node, uint32_t f, float end_time) {
  RootBase b{};
  const float ct = monster_clip_time(s, w, old_node, end_time, 0);
  if (monster_root_sample(s, w, ct, &b.position, &b.rotation) != 0) return b;
  b.sampled = true;
  b.point[0] = (f & 0x40) ? s->start_root[0] : b.position.x;
  b.point[1] = (f & 0x80) ? s->start_root[1] : b.position.y;
  b.point[2] = (f & 0x80000) ? s->start_root[2] : b.position.z;
  const float turn = (f & 0x100) ? monster_clip_root_yaw_delta(s, w, s->start_clip_time, ct) * RAD : 0.0f;
  Mat3 q;
  mat3_from_quat(&b.rotation, &q);
  const float c = std::cos(turn), sn = std::sin(turn);
  for (int col = 0; col < 3; col++) {
    const float x = q.m[3 * col], y = q.m[3 * col + 1];
    b.axes.m[3 * col] = c * x + sn * y;
    b.axes.m[3 * col + 1] = -sn * x + c * y;
    b.axes.m[3 * col + 2] = q.m[3 * col + 2];
  }
  if (s->mirrored) b.point[0] = -b.point[0];
  return b;
}

// Moves the monster so that the new node's clip starts where the old one's root left off.
void compensate(MonsterSlot* s, World* w, const RootBase& b) {
  Vec3 n;
  Quat q;
  if (monster_root_sample(s, w, s->start_clip_time, &n, &q) != 0) return;
  if (s->mirrored) n.x = -n.x;
  Mat3 m;
  mat3_from_quat(&q, &m);
  const Mat3& B = b.axes;
  const float b1m0 = B.m[1] * m.m[0] + B.m[4] * m.m[3] + B.m[7] * m.m[6];
  const float b0m0 = B.m[0] * m.m[0] + B.m[3] * m.m[3] + B.m[6] * m.m[6];
  float a = std::atan2(b1m0, b0m0);
  if (s->mirrored) a = -a;
  // Where the new clip's root starts is within the body's reach of where the old one's left off:
  // roots of two clips far apart are no place the body can carry over, and carry none (they
  // moved the monster up to 1e5 units in one step).
  const float reach = MDATA_BODY_REACH;
  const float dx = float_in_use(b.point[0] - (std::cos(a) * n.x - std::sin(a) * n.y), -reach, reach, 0.0f);
  const float dy = float_in_use(b.point[1] - (std::sin(a) * n.x + std::cos(a) * n.y), -reach, reach, 0.0f);
  move_frame(s, dx, dy);
  s->z += float_in_use(b.point[2] - n.z, -reach, reach, 0.0f);
  s->heading += a * DEGREES_PER_RADIAN;
  mslot_set_root(&w->scene, s->player_index, &b.position, &b.rotation);
  if (trace_on(TRACE_ROOT))
    printf("  bake: old root %.2f %.2f %.2f, new %.2f %.2f %.2f, turn %.0f\n", b.point[0], b.point[1], b.point[2], n.x,
           n.y, n.z, a * DEGREES_PER_RADIAN);
}

void refresh_camera_axes(MonsterSlot* s, const World* w) {
  float r[2] = {w->camera_pose[3], w->camera_pose[4]};
  float f[2] = {w->camera_pose[6], w->camera_pose[7]};
  const float lr = std::hypot(r[0], r[1]), lf = std::hypot(f[0], f[1]);
  if (lr < 1e-6f || lf < 1e-6f) return;  // no camera yet: keep the last axes
  s->camera_right[0] = r[0] / lr;
  s->camera_right[1] = r[1] / lr;
  s->camera_right[2] = 0.0f;
  s->camera_forward[0] = f[0] / lf;
  s->camera_forward[1] = f[1] / lf;
  s->camera_forward[2] = 0.0f;
}

void first_pass(MonsterSlot* s, World* w, float dt) {
  if (!s->set_up) return;
  MoveGraphPlayer* p = &s->player;
  MonsterStepRecord* rec = &s->step;
  if (!rec->valid) {
    const MoveGraphNode* n = node_of(s, p->node);
    *rec = MonsterStepRecord{1, p->node, -1, p->time, n ? n->duration : 0.0f, s->energy_state.multiplier * dt};
  }
  const float start = rec->start_time, length = rec->node_length, adv = rec->advance;
  const int old_node = rec->node;
  int action_flag = rec->action_start;

  MoveLogState* log = move_log();
  if (log->replay && s->player_index == 0) move_log_replay_axes(s->camera_right, s->camera_forward);
  float wx, wy;
  world_stick(s, &wx, &wy);
  const float stick_x = s->planner_driven ? s->moves.stick[0] : s->input.left_x;
  const float stick_y = s->planner_driven ? s->moves.stick[1] : s->input.left_y;
  mgraph_fill_channels(&s->channels, stick_x, stick_y, s->planner_driven ? nullptr : s->input.pressed,
                       s->planner_driven ? nullptr : s->input.held, dt);
  float sh, ch;
  sincos_cache(&s->heading_trig, s->heading * RAD, &sh, &ch);
  mgraph_set_world_stick(&s->channels, wx, wy, ch, sh);

  // A requested node or action forces the next node.
  int target = -1;
  const int requested = action_flag != 0 ? s->requested_action : -1;
  const int rn = s->holds[HOLD_REQUESTED_NODE];
  if (rn >= 1 && rn <= s->graph.node_count) target = rn - 1;
  s->holds[HOLD_REQUESTED_NODE] = 0;
  if (action_flag != 0 && s->requested_action >= 0) {
    const int k = mdata_action_node(&s->graph, s->requested_action, s->variant);
    s->requested_action = -1;
    if (k >= 0) {
      target = k;
      if (s->velocity[2] > 0.0f) s->mode = 1;
    }
  }

  if (log->file && dt > 0.0f) {
    if (s->player_index == 0)
      move_log_write_f(s, dt, stick_x, stick_y);
    else if (s->player_index < log->players)
      move_log_write_b(s);
  }

  // The planner takes the count of computer monsters in play to share its search budget.
  MonsterSlot* all = slot_array(s);
  int computers = 0;
  for (int i = 0; i < w->player_count && i < GAME_MAX_PLAYERS; i++)
    if (all[i].planner_driven && !hidden_in_scene(w, i)) computers++;

  const float position[3] = {s->x, s->y, s->z};
  bool changed;
  if (action_flag != 0) {
    if (s->planner_driven && s->next_hops_loaded) {
      bots_update_perception(all, w->player_count, w, s->player_index);
      if (s->planner_driven && s->next_hops_loaded)
        changed = movectl_plan(&s->moves, &s->next_hops, p, position, adv, dt, computers, monster_script_condition,
                               s) != 0;
      else
        changed = mgraph_update(p, &s->channels, adv, monster_script_condition, s) != 0;
    } else {
      changed = mgraph_update(p, &s->channels, adv, monster_script_condition, s) != 0;
    }
  } else {
    changed = true;
  }
  // Requests that asked to be reported: a hidden monster's ends its reveal walk (the walk is the
  // game's: the slot is marked, and the reveal runner ends the walk before it runs the walk's
  // next commands, in this step), a player's tells the flow director that the reaction is done.
  const bool finished = s->planner_driven && s->moves.finish_count > 0;
  while (s->planner_driven && s->moves.finish_count > 0) {
    if (s->hidden_slot) s->reveal_walk_done = 1;
    else if (s->player_index < w->player_count && w->flow) flow_reaction_done(w->flow, s->player_index);
    s->moves.finish_count--;
  }
  const bool changed_itself = changed;

  const MoveGraphNode* on = node_of(s, old_node);
  const float wend = action_flag != 0 ? float_min(start + adv, length) : start;
  bool blend = false;
  if (on) {
    if (p->taken >= 0 && p->taken < on->transition_count)
      blend = on->transitions[p->taken].blend_kind == 1;
    else
      blend = on->blend_kind == 1;
  }
  float e;
  if (changed && action_flag != 0)
    e = blend ? start : wend;
  else if (changed)
    e = start;
  else
    e = p->time;

  if (action_flag != 0 && target >= 0 && (finished || !s->planner_driven || s->moves.busy == 0)) {
    mgraph_jump(p, target);
    action_flag = 0;
    changed = true;
    if (!changed_itself) {
      const MoveGraphNode* tn = node_of(s, target);
      e = tn && tn->blend_in > 0.001f ? start : wend;
    }
  } else if (requested == ACTION_DEATH && target >= 0) {
    // A planner busy with a request defers the forced jump; death stays requested (the dead
    // flag is already set, so nothing would ask for it again) and is taken by the second pass.
    s->requested_action = ACTION_DEATH;
  }

  // Root motion of the old node over the span it played.
  const uint32_t f = on ? on->flags : 0;
  const float m = s->mirrored ? -1.0f : 1.0f;
  float ct[2];
  Vec3 r[2];
  Quat q[2];
  if (monster_root_span(s, w, old_node, start, e, ct, r, q) == 0) {
    // The clip's root moves the monster no faster than a move may send it: a clip whose keys
    // lie far apart would otherwise carry a climbing monster far above the roofs in a step.
    const float most = MDATA_SPEED_MAX * std::fabs(e - start);
    if (f & 0x40) s->root_motion[0] += m * float_within(r[1].x - r[0].x, -most, most, 0.0f);
    if (f & 0x80) s->root_motion[1] += float_within(r[1].y - r[0].y, -most, most, 0.0f);
    if (f & 0x80000) s->root_motion[2] += float_within(r[1].z - r[0].z, -most, most, 0.0f);
    if (f & 0x100) s->root_motion[3] += m * monster_clip_root_yaw_delta(s, w, ct[0], ct[1]);
  }

  if (changed) {
    RootBase base{};
    if (f & 0x40000) {
      move_frame(s, s->root_motion[0], s->root_motion[1]);
      s->z += s->root_motion[2];
      s->heading += s->root_motion[3];
      s->root_motion[0] = s->root_motion[1] = s->root_motion[2] = s->root_motion[3] = 0.0f;
      base = sample_base(s, w, old_node, f, wend);
    }
    if (p->previous_node != p->node) print_node_change(s, old_node, action_flag == 0 ? -2 : p->taken);
    if (trace_on(TRACE_ALL)) printf("  stick %.2f %.2f size %.2f\n", stick_x, stick_y, s->channels.value[31]);
    const MoveGraphNode* nn = node_of(s, p->node);
    mslot_blend_start(&w->scene, s->player_index, (action_flag == 0 || blend) && nn ? nn->blend_in : 0.0f);
    feet_set_node_flags(&s->feet, nn ? nn->flags : 0);
    monster_start_node_clip(s, w);
    if (base.sampled) compensate(s, w, base);
    s->gravity_off = 0;
    s->variant = -1;
    monster_fire_events(s, w, -1.0f, p->time);
    // Death waits for the ground and for no other action.
    if (action_flag != 0 && !s->dead && s->health <= 0.0f && s->requested_action < 0 && s->mode != 1) {
      s->velocity[0] = s->velocity[1] = s->velocity[2] = 0.0f;
      monster_request_action(s, w, ACTION_DEATH);
      s->dead = 1;
    }
  }

  // Stick turn toward the world stick at the node's turn rate.
  s->pending_turn = 0.0f;
  const MoveGraphNode* cn = node_of(s, p->node);
  if (cn && (cn->flags & 0x8)) {
    const float h = s->heading * RAD;
    if (s->planner_driven) {
      // The planner's stick is taken at the resolution of a pad's axis.
      wx = std::trunc(wx * 255.0f + 0.5f);
      wy = std::trunc(wy * 255.0f + 0.5f);
    }
    float sn, c;
    sincos_cache(&s->heading_trig, h, &sn, &c);
    float lat = c * wx + sn * wy;
    float fwd = c * wy - sn * wx;
    const float l2 = lat * lat + fwd * fwd;
    if (l2 > 0.000001f) {
      const float l = std::sqrt(l2);
      lat /= l;
      fwd /= l;
      const float fx = s->mirrored ? -cn->facing_x : cn->facing_x, fy = cn->facing_y;
      float d = lat * fx + fwd * fy;
      d = d < -1.0f ? -1.0f : (d > 1.0f ? 1.0f : d);
      const float a = std::acos(d);
      if (dt * cn->turn_rate < a) {
        const float sign = lat * fy - fwd * fx < 0.0f ? 1.0f : -1.0f;
        s->pending_turn = sign * cn->turn_rate * a * dt * DEGREES_PER_RADIAN;
      }
    }
  }
  if (s->blow_turn[2] > 0.0f) {
    s->blow_turn[2] -= dt;
    const float k = s->blow_turn[2] > 0.0f ? 1.0f - s->blow_turn[2] / s->blow_turn[3] : 1.0f;
    s->heading = s->blow_turn[0] + (s->blow_turn[1] - s->blow_turn[0]) * k;
  }
  if (s->blow_rise[1] > 0.0f) {
    const float r = s->blow_rise[1], r2 = r - dt, total = s->blow_rise[2];
    s->z += s->blow_rise[0] * (r / total - 1.0f + (r2 > 0.0f ? 1.0f - r2 / total : 1.0f));
    s->blow_rise[1] = r2;
  }
  s->heading = float_wrap(s->heading + 360.0f, 360.0f);
  if (trace_on(TRACE_ALL)) {
    if (s->player_index > 0) printf("  [%d]", s->player_index + 1);
    else printf(" ");
    printf(" %s %.2f at %.1f %.1f %.1f heading %.0f mode %d vz %.1f\n", cn && cn->name ? cn->name : "?", p->time,
           s->x, s->y, s->z, s->heading, s->mode, s->velocity[2]);
  }
  rec->action_start = action_flag;
}

void steer(MonsterSlot* s, const MoveGraphNode* n, float dt) {
  float target[3] = {0, 0, 0};
  float wx, wy;
  world_stick(s, &wx, &wy);
  const uint32_t f = n ? n->flags : 0;
  const float speed = n ? n->move_speed : 0.0f;
  if ((f & 0x1012) && wx * wx + wy * wy >= 0.000001f) {
    const float l = std::hypot(wx, wy);
    wx *= speed / l;
    wy *= speed / l;
    float rx, ry;
    sincos_cache(&s->heading_trig, s->heading * RAD, &ry, &rx);
    const float fx = -ry, fy = rx;
    if (f & 0x10) {
      const float c = wx * rx + wy * ry;
      target[0] += c * rx;
      target[1] += c * ry;
    }
    if (f & 0x1000) {
      const float c = wx * fx + wy * fy;
      target[0] += c * fx;
      target[1] += c * fy;
    }
  }
  float* v = s->steer_velocity;
  const float vl2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  const float tl2 = target[0] * target[0] + target[1] * target[1];
  const float step = (vl2 <= tl2 ? 50.0f : 100.0f) * dt;
  for (int i = 0; i < 3; i++) {
    const float d = target[i] - v[i];
    v[i] += d > step ? step : (d < -step ? -step : d);
  }
  const float vl = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (vl > speed) {
    const float k = vl > 0.0f ? speed / vl : 0.0f;
    for (int i = 0; i < 3; i++) v[i] *= k;
  }
  if (s->mode == 0 || s->mode == 1 || s->mode == 2 || s->mode == 4) {
    s->x += v[0] * dt;
    s->y += v[1] * dt;
  }
  if (s->mode != 1) s->double_jump_used = s->spin_count = 0;
}

// How far a monster's body circle reaches from its position: the radius and the centre's
// offset (the body offsets turned by the heading, whose length they keep).
float body_reach(const MonsterSlot* m) {
  const float sc = scale_of(m);
  const float a = (m->graph.tuning[MDATA_TUNING_BODY_RIGHT] + m->body_adjust[1]) * sc;
  const float b = (m->graph.tuning[MDATA_TUNING_BODY_FACING] + m->body_adjust[0]) * sc;
  const float r = (m->graph.tuning[MDATA_TUNING_BODY_RADIUS] + m->body_adjust[2]) * sc;
  return std::fabs(r) + std::sqrt(a * a + b * b);
}

void push_apart(MonsterSlot* s, World* w, float dt) {
  if (s->player_index >= w->player_count || s->mode == 3 || s->mode == 5 || !s->set_up) return;
  MonsterSlot* all = slot_array(s);
  // The body circles are made only for monsters within reach of each other; the unit of slack
  // keeps rounding from deciding (a monster within it is tested in full).
  const float own_reach = body_reach(s) + 1.0f;
  float P[3], r, k;
  bool circle = false;
  for (int i = 0; i < w->player_count && i < GAME_MAX_PLAYERS; i++) {
    if (i == s->player_index || !all[i].set_up) continue;
    const float reach = own_reach + body_reach(&all[i]), ox = s->x - all[i].x, oy = s->y - all[i].y;
    // The instance lookup (no side effects) only for a monster within reach.
    if (ox * ox + oy * oy > reach * reach || hidden_in_scene(w, i)) continue;
    if (!circle) monster_body_circle(s, w, P, &r, &k);
    circle = true;
    float Q[3], r2, k2;
    monster_body_circle(&all[i], w, Q, &r2, &k2);
    if (P[2] > Q[2] + 2 * k2 || Q[2] > P[2] + 2 * k) continue;
    const float dx = P[0] - Q[0], dy = P[1] - Q[1];
    const float d = std::hypot(dx, dy);
    if (d >= r + r2) continue;
    const float push = float_min(r + r2 - d, 50.0f * dt) * 0.5f;
    const float ux = d > 0.001f ? dx / d : 1.0f, uy = d > 0.001f ? dy / d : 0.0f;
    s->x += push * ux;
    s->y += push * uy;
    P[0] += push * ux;
    P[1] += push * uy;
    // The feet let go here only while they have a planted foot (monster_feet_release tests it).
    monster_feet_release(s);
  }
}

void push_out(MonsterSlot* s, World* w) {
  if (s->player_index >= w->player_count) return;
  if (flow_sequence_playing(w->flow)) {
    s->landed = 0;  // a landing in a sequence is not the height of a later push-out
    return;
  }
  const float sc = scale_of(s);
  CollisionProbe probe{};
  probe.x = s->x;
  probe.y = s->y;
  probe.z = s->landed ? s->landed_from : s->z;
  probe.yaw = s->heading;
  probe.mode = s->landed ? 1 : s->mode;
  // Scaled down however far, the body stays a body (MDATA_BODY_MIN): a monster shrunk to 1e-30
  // was a point again to the push-out.
  probe.radius = float_max(sc * radius_of(s), MDATA_BODY_MIN);
  probe.half_height = float_max(sc * height_of(s), MDATA_BODY_MIN);
  // Scaled up, the collision centre lies no farther from the feet than the move data may put
  // it, to the side and ahead together: the push-out keeps the centre in the street, and the
  // feet stay near it whichever way the monster faces.
  const float reach = MDATA_BODY_REACH;
  probe.offset_a = float_within(sc * (s->graph.tuning[MDATA_TUNING_COLLISION_RIGHT] + s->centre_adjust[1]), -reach,
                                reach, 0.0f);
  probe.offset_b = float_within(sc * (s->graph.tuning[MDATA_TUNING_COLLISION_FACING] + s->centre_adjust[0]), -reach,
                                reach, 0.0f);
  const float offset = std::sqrt(probe.offset_a * probe.offset_a + probe.offset_b * probe.offset_b);
  if (offset > reach) {
    probe.offset_a *= reach / offset;
    probe.offset_b *= reach / offset;
  }
  probe.ignore_push_out = s->planner_driven;
  for (int i = 0; i < 3; i++) {
    probe.velocity_a[i] = s->velocity[i];
    probe.velocity_b[i] = s->steer_velocity[i];
  }
  probe.region_given = 1;
  probe.given_region = monster_roof_building(s, w);
  probe.yaw_trig = &s->heading_trig;
  s->landed = 0;
  ProbeResult out;  // collworld_resolve_around clears it
  const float ox = s->x, oy = s->y;
  collworld_resolve_around(&w->collision, &probe, &out);
  // The AI objects' trigger boxes the monster touched, each with the point where it was touched
  // (the AI manager's touch record holds a point: the contact normal would be read as one).
  for (int i = 0; i < out.trigger_count && i < PROBE_MAX_LISTED; i++) {
    const CollisionBody* b = &w->collision.bodies[out.triggers[i]];
    if (collider_kind(b->owner) != COLLIDER_AI || b->second_id != 1) continue;
    const float* at = out.trigger_points[i];
    ai_push_hit_request(w->ai, collider_index(b->owner), s->player_index, vec3(at[0], at[1], at[2]));
  }
  if (trace_on(TRACE_ALL)) {
    for (int i = 0; i < out.pusher_count; i++) {
      const CollisionBody* b = &w->collision.bodies[out.pushers[i]];
      printf("  collide: pushed out of %d.%d (kind %d)\n", (int)(b->owner >> 24), (int)(b->owner & 0xFFFFFF),
             (int)b->second_id);
    }
    for (int i = 0; i < out.trigger_count && i < PROBE_MAX_LISTED; i++) {
      const CollisionBody* b = &w->collision.bodies[out.triggers[i]];
      printf("  collide: touched trigger %d.%d\n", (int)(b->owner >> 24), (int)(b->owner & 0xFFFFFF));
    }
    if (probe.x != ox || probe.y != oy)
      printf("  collide: %.2f %.2f -> %.2f %.2f (below %d roof %d walled %d)\n", ox, oy, probe.x, probe.y, out.region,
             out.roof_clamped, out.row_clamped);
  }
  s->x = probe.x;
  s->y = probe.y;
  s->velocity[0] = probe.velocity_a[0];
  s->velocity[1] = probe.velocity_a[1];
  s->steer_velocity[0] = probe.velocity_b[0];
  s->steer_velocity[1] = probe.velocity_b[1];
  // Pushed by an object, both feet let go, also a foot still planted after the pull toward it
  // has forgotten its index.
  if (out.pushed_by_object) monster_feet_let_go(s);
}

// Walking moves through water dent it in proportion to how deep the feet are in.
void wading_splash(MonsterSlot* s, World* w, uint32_t flags, float ground) {
  if (!(flags & 0x810D2)) return;
  const int wi = monster_water_index(s, w);
  if (wi < 0) return;
  float c[3], r, v;
  collision_centre(s, c, &r, &v);
  const float d = float_max(0.0f, water_base_level(w->scene.water[wi]) - ground);
  water_splash(w->scene.water[wi], c, r * 0.5f, -0.9f * float_min(v, d) / v);
}

// The scale blend eases from the start scale to the target; a scale other than 1 sizes the
// body's world matrix.
void scale_step(MonsterSlot* s, World* w, float dt) {
  float* b = s->scale_blend;  // start, target, blend time, time left
  if (b[3] > 0.0f) {
    b[3] -= dt;
    const float f = b[3] > 0.0f && b[2] > 0.0f ? std::sin(b[3] * 1.5707963f / b[2]) : 0.0f;
    s->scale = b[1] + (b[0] - b[1]) * f;
  }
  ModelInstance* inst = nullptr;
  if (s->scale == 1.0f || !mslot_usable(&w->scene, s->player_index, &inst)) return;
  for (int i = 0; i < 12; i++) inst->world_matrix.m[i] *= s->scale;
  instance_pose_moved(inst);
}

// The building the monster is on: the one it is attached to, else the roof region under it in
// mode 0, else none.
void block_region(MonsterSlot* s, World* w) {
  int region = -1;
  if (s->set_up && s->attach.building >= 0) {
    region = s->attach.building;
  } else if (s->set_up && s->mode == 0) {
    CollisionProbe probe;
    monster_standing_probe(s, &probe);
    probe.yaw_trig = &s->heading_trig;
    region = collworld_block_at(&w->collision, &probe);
  }
  world_set_slot(&w->scene, s->player_index, region);
}

// The validation of the attach before the move graph takes its next node: letting go of the
// face, the building under the hanging monster falling, or the roof under its feet falling.
int attach_step(MonsterSlot* s, World* w, int action_flag) {
  MoveGraphPlayer* p = &s->player;
  const int held = s->attach.building;
  const int a = monster_attach_validate(s, w);
  int k = a >= 0 ? mdata_action_node(&s->graph, a, s->variant) : -1;
  // A computer monster whose hold gave way keeps off that building for a while.
  if (k >= 0 && k != p->node && a == CLIMB_ACTION_LET_GO && s->planner_driven)
    movectl_avoid_building(&s->moves, held, nullptr);
  if (s->dead || s->scale < MIN_SCALE_FOR_MOVES) return action_flag;
  if (a < 0 && !s->attach.mounted && s->mode != 1 && s->mode != 2) {
    const int roof = monster_roof_building(s, w);
    if (roof >= 0 && roof < w->collision.region_count && w->collision.regions[roof].state >= 6)
      k = mdata_action_node(&s->graph, CLIMB_ACTION_BUILDING_FELL, s->variant);
  }
  if (k < 0 || k == p->node) return action_flag;
  monster_cancel_action(s, w);
  mgraph_jump(p, k);
  return 0;
}

// A player's monster down for MONSTER_RESPAWN_OVERDUE seconds that its moves have not brought
// back respawns as soon as the flow lets it, as "Monsters::startRespawn" would have it, and goes
// on in the node the respawn asked for, else in its first node. A jump of this step comes first.
// Down is dead, or out of health before the moves let the monster die: its death waits for the
// hit's reaction to end, which a reaction node that lasts for hours never does.
int overdue_respawn(MonsterSlot* s, World* w, float dt, int action_flag) {
  const bool down = s->dead || !(s->health > 0.0f);
  s->dead_time = down ? s->dead_time + dt : 0.0f;
  if (!down || !(s->dead_time >= MONSTER_RESPAWN_OVERDUE) || action_flag == 0 ||
      s->player_index >= w->player_count)
    return action_flag;
  // It asks the flow for its respawn, as turning human would have.
  if (w->flow) flow_request_respawn(w->flow, s->player_index);
  if (!monster_may_respawn(s, w)) return action_flag;
  s->holds[HOLD_REQUESTED_NODE] = 0;
  monster_respawn(s, w);
  const int asked = s->holds[HOLD_REQUESTED_NODE];
  s->holds[HOLD_REQUESTED_NODE] = 0;
  int k = asked >= 1 && asked <= s->graph.node_count ? asked - 1 : name_list_find(&s->graph, "Ground_Idle");
  if (k < 0) k = 0;
  s->dead_time = 0.0f;
  if (!node_of(s, k)) return action_flag;
  mgraph_jump(&s->player, k);
  return 0;
}

void second_pass(MonsterSlot* s, World* w, float dt) {
  s->hold_linger = s->hold_linger > dt ? s->hold_linger - dt : 0.0f;
  MoveGraphPlayer* p = &s->player;
  const float step_time = sim_get_step_time() > 0.0f ? sim_get_step_time() : 1.0f / 30.0f;
  int action_flag = -1;
  if (s->set_up) {
    monster_face_step(s, w, dt);
    const int node = p->node;
    const MoveGraphNode* n = node_of(s, node);
    const uint32_t flags = n ? n->flags : 0;
    const bool hold_axes = (flags & 0x4) && s->input.left_x == s->last_stick[0] && s->input.left_y == s->last_stick[1];
    // Refreshed for a replayed first player too: its F line holds the axes of the previous
    // step's refresh, so steering by those would lag the recording by a step.
    if (!hold_axes) refresh_camera_axes(s, w);
    s->last_stick[0] = s->input.left_x;
    s->last_stick[1] = s->input.left_y;

    s->roof_cache_valid = s->water_cache_valid = 0;
    const float t = p->time, len = n ? n->duration : 0.0f, adv = s->energy_state.multiplier * dt;
    monster_fire_events(s, w, t, float_min(t + adv, len));

    if (s->mode == 5) {
      const int rn = s->holds[HOLD_REQUESTED_NODE];
      if (rn < 1 || rn > s->graph.node_count) s->velocity[0] = s->velocity[1] = s->velocity[2] = 0.0f;
      const float g = monster_ground_under(s, w, nullptr);
      if (g <= 0.0f && s->z < g) s->z = g + (s->z - g) * std::pow(0.6f, dt / step_time);
      wading_splash(s, w, flags, g);
    } else if (s->mode == 1) {
      float pos[3] = {s->x, s->y, s->z};
      motion_air_step(s->velocity, pos, dt, s->gravity_off);
      s->x = pos[0];
      s->y = pos[1];
      s->z = pos[2];
      int b;
      const float g = monster_ground_under(s, w, &b);
      const float margin = s->z > LANDING_MARGIN ? LANDING_MARGIN : 0.0f;
      // A building that is coming down gives no footing: the monster keeps falling.
      if (g >= s->z + margin && (b < 0 || w->collision.regions[b].state <= 3)) {
        s->landed = 1;
        s->landed_from = s->z;
        s->z = s->z > LANDING_MARGIN ? g - LANDING_MARGIN : g;
        const int wi = monster_water_index(s, w);
        if (wi >= 0) {
          // The harder the fall, the wider and deeper the dent.
          float k = s->velocity[2] / -50.0f;
          k = k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
          float c[3], r, hh;
          collision_centre(s, c, &r, &hh);
          water_splash(w->scene.water[wi], c, r * 1.25f, -(2.0f * k + 0.5f * (1.0f - k)));
        }
        monster_landing_effect(s, w, g);
        s->respawn_fall = 0;
        if (!s->dead && s->scale >= MIN_SCALE_FOR_MOVES) {
          const int k = mdata_action_node(&s->graph, ACTION_LANDING, s->variant);
          if (k >= 0) {
            // The landing ends whatever the jump was doing.
            monster_cancel_action(s, w);
            s->holds[HOLD_REQUESTED_NODE] = k + 1;
          }
        }
        s->mode = 4;
        s->velocity[0] = s->velocity[1] = s->velocity[2] = 0.0f;
      }
    } else {
      float pos[3] = {s->x, s->y, s->z};
      motion_ground_step(s->velocity, pos, s->ground_friction, dt, flags, s->requested_action >= 0);
      s->x = pos[0];
      s->y = pos[1];
      s->z = pos[2];
      const float g = monster_ground_under(s, w, nullptr);
      s->z = motion_ease_height(s->z, g, s->gravity_off, dt / step_time);
      if (s->mode == 0) wading_splash(s, w, flags, g);
    }

    steer(s, n, dt);
    s->heading += s->pending_turn;
    s->pending_turn = 0.0f;
    mslot_blend_tick(&w->scene, s->player_index, dt);

    if (s->requested_action >= 0) {
      const int k = mdata_action_node(&s->graph, s->requested_action, s->variant);
      s->requested_action = -1;
      if (k >= 0) {
        mgraph_jump(p, k);
        if (s->velocity[2] > 0.0f) s->mode = 1;
        action_flag = 0;
      }
    } else {
      action_flag = attach_step(s, w, action_flag);
    }
    action_flag = overdue_respawn(s, w, dt, action_flag);
    if (s->respawn_fall && s->mode != 1) s->respawn_fall = 0;

    const float before[3] = {s->x, s->y, s->z};
    move_frame(s, s->root_motion[0], s->root_motion[1]);
    s->z += s->root_motion[2];
    s->heading += s->root_motion[3];
    s->root_motion[0] = s->root_motion[1] = s->root_motion[2] = s->root_motion[3] = 0.0f;
    const float root_delta[3] = {s->x - before[0], s->y - before[1], s->z - before[2]};
    monster_attach_pose(s, w, flags, root_delta, dt, dt / step_time);
    const float fx = s->x, fy = s->y;
    monster_feet_adjust(s, w, flags, dt / step_time);
    // Feet that moved a computer monster hold its behaviour off for a moment.
    if (s->planner_driven && (s->x != fx || s->y != fy)) movectl_hold_off(&s->moves);

    if (s->player_index < w->player_count) s->x = float_max(-PLAY_AREA_X, float_min(PLAY_AREA_X, s->x));
    if (!s->planner_driven && !s->attach.mounted) {
      if (s->z > HEIGHT_CEILING) {
        s->z = HEIGHT_CEILING;
        if (s->velocity[2] > 0.0f) s->velocity[2] = 0.0f;
        if (s->steer_velocity[2] > 0.0f) s->steer_velocity[2] = 0.0f;
      }
      const float cx = w->step.players_centre_x;
      if (std::fabs(s->x - cx) > LEASH_X) {
        s->x = s->x < cx ? cx - LEASH_X : cx + LEASH_X;
        s->steer_velocity[0] = 0.0f;
        s->velocity[0] = 0.0f;
      }
    }
    push_apart(s, w, dt);
    push_out(s, w);

    // The node that ran in this step, even when a jump above cut it short.
    s->step = MonsterStepRecord{1, node, action_flag, t, len, adv};
  }
  mslot_set_position(&w->scene, s->player_index, s->x, s->y, s->z, s->heading);
  const MoveGraphNode* pn = s->set_up ? node_of(s, p->node) : nullptr;
  const uint32_t flags_now = pn ? pn->flags : 0;
  monster_head_look_step(s, w, pn ? pn->flags : 0, dt);
  s->look_clock += dt;
  scale_step(s, w, dt);
  block_region(s, w);
  if (s->set_up && !(flags_now & 0xC10D2)) {
    const float lift = monster_hand_lift(s, w);
    s->z += lift;
    // Hands that lifted a computer monster hold its behaviour off for a moment.
    if (lift > 0.0f && s->planner_driven) movectl_hold_off(&s->moves);
  }
  monster_hands_step(s, w, dt, dt / step_time);
  monster_feet_arm(s, w, dt);
}

}  // namespace

void monster_step(MonsterSlot* slot, World* world, float dt, int pass) {
  if (!slot || !world) return;
  const float position[4] = {slot->x, slot->y, slot->z, slot->heading};
  const float velocity[3] = {slot->velocity[0], slot->velocity[1], slot->velocity[2]};
  if (pass)
    first_pass(slot, world, dt);
  else
    second_pass(slot, world, dt);
  // A step whose place or velocity is not finite keeps the last finite ones (a velocity that
  // was not finite either comes to rest), whatever in the step led there.
  const float now[4] = {slot->x, slot->y, slot->z, slot->heading};
  bool moved_finite = true, velocity_finite = true;
  for (float v : now) moved_finite = moved_finite && std::isfinite(v);
  for (float v : slot->velocity) velocity_finite = velocity_finite && std::isfinite(v);
  if (!moved_finite) {
    bool was_finite = true;
    for (float v : position) was_finite = was_finite && std::isfinite(v);
    if (was_finite) {
      slot->x = position[0];
      slot->y = position[1];
      slot->z = position[2];
      slot->heading = position[3];
      mslot_set_position(&world->scene, slot->player_index, slot->x, slot->y, slot->z, slot->heading);
    }
  }
  if (!velocity_finite) {
    bool was_finite = true;
    for (float v : velocity) was_finite = was_finite && std::isfinite(v);
    for (int i = 0; i < 3; i++) slot->velocity[i] = was_finite ? velocity[i] : 0.0f;
  }
}

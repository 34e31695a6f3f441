#include "tests/forge/forge_move_graph.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace {

// Header positions of the format.
enum : uint32_t {
  AT_VERSION = 0,
  AT_DEFAULT_ROW = 4,
  AT_T0 = 300,
  AT_BODY_RADIUS = 392,
  AT_BODY_HEIGHT = 396,
  AT_BODY_RIGHT = 400,
  AT_BODY_FACING = 404,
  AT_COLLISION_RADIUS = 408,
  AT_COLLISION_HEIGHT = 412,
  AT_COLLISION_RIGHT = 416,
  AT_COLLISION_FACING = 420,
  AT_HELPER_SET = 2504,
  AT_SPHERE_COUNT = 2628,
  AT_SPHERES = 2632,
  AT_EXPRESSION_COUNT = 2636,
  AT_EXPRESSIONS = 2640,
  AT_NODE_TABLE = 2644,
  AT_ACTION_COUNT = 2648,
  AT_ACTIONS = 2652,
  AT_EVENT_COUNT = 2656,
  AT_EVENT_BASE = 2660,
  AT_EVENT_TABLE = 2664,
  AT_ATTACK_COUNT = 2668,
  AT_ATTACK_TABLE = 2676,
  AT_HELPER_SET_COUNT = 2680,
  AT_HELPER_SET_TABLE = 2688,
  AT_NAMED_COUNT = 2692,
  AT_NAMED = 2696,
  AT_EFFECT_NAME_COUNT = 2700,
  AT_EFFECT_NAMES = 2704,
  AT_VARIANT_COUNT = 2708,
  AT_VARIANTS = 2712,
  AT_MODEL_NAME = 2724,
  NODE_TABLE_SIZE = 52,
  NODE_SIZE = 44,
  TRANSITION_SIZE = 116,
  ANIM_SIZE = 128,
  EXPRESSION_SIZE = 132,
  ACTION_SIZE = 12,
  VARIANT_ROW_SIZE = 296,
  HELPER_SIZE = 52,
  NAMED_SIZE = 56,
  SPHERE_SIZE = 24,
};

uint32_t f32_bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// The item in the first edition's (little-endian) layout, with the width of every number
// written, so that a big-endian copy can be made from it.
struct Image {
  ForgeBytes bytes;
  void grow(uint64_t end) {
    if (bytes.size() < end) bytes.resize(end, 0);
  }
  void put(uint64_t at, int width, uint32_t v) {
    grow(at + width);
    for (int i = 0; i < width; i++) bytes[at + i] = (uint8_t)(v >> (8 * i));
  }
  void u32(uint64_t at, uint32_t v) { put(at, 4, v); }
  void i32(uint64_t at, int32_t v) { put(at, 4, (uint32_t)v); }
  void f32(uint64_t at, float v) { put(at, 4, f32_bits(v)); }
  void u16(uint64_t at, uint16_t v) { put(at, 2, v); }
  void u8(uint64_t at, uint8_t v) { put(at, 1, v); }
};

// How the second edition stores the item: a width per byte position (2 or 4 where a number
// of that width begins), as the bundle's documented conversion of "MONSTER_DATA" items
// reads it; everything before the first node is 32-bit words unless a later rule says
// otherwise.
struct SecondEditionWidths {
  std::vector<uint8_t> width;
  void mark(uint64_t a, uint64_t b, int w) {
    if (b > width.size()) b = width.size();
    for (uint64_t i = a; i < b; i++)
      width[i] = (w && (i - a) % w == 0 && i + w <= b) ? (uint8_t)w : 0;
  }
};

ForgeBytes to_second_edition(const ForgeBytes& le, const SecondEditionWidths& m) {
  ForgeBytes out = le;
  for (size_t i = 0; i < out.size(); i++) {
    int w = m.width[i];
    if (w == 2 || w == 4) std::reverse(out.begin() + i, out.begin() + i + w);
  }
  return out;
}

int32_t string_or_none(ForgeBundle* fb, const std::string& s) {
  return s.empty() ? -1 : (int32_t)forge_bundle_string(fb, s);
}

uint32_t align4(uint32_t v) { return (v + 3u) & ~3u; }

}  // namespace

ForgeMoveCondition forge_cond_press(uint32_t channel) { return {FORGE_CMP_EQUAL, channel, 1, 0}; }

ForgeMoveCondition forge_cond_live(uint32_t comparison, uint32_t channel, float value) {
  return {comparison, channel, f32_bits(value), FORGE_COND_LIVE};
}

ForgeMoveEvent forge_move_event_attack(float time, const std::vector<int16_t>& defs, int start, const float params[4]) {
  ForgeMoveEvent e;
  e.type = 0;
  e.time = time;
  e.size = 116;
  for (size_t i = 0; i < defs.size() && i < 4; i++) e.fields.push_back({8 + 2 * (uint32_t)i, 2, (uint16_t)defs[i], ""});
  e.fields.push_back({16, 2, (uint32_t)defs.size(), ""});
  e.fields.push_back({20, 4, start ? 6u : 0u, ""});
  for (int i = 0; i < 4; i++) e.fields.push_back({44 + 4 * (uint32_t)i, 4, f32_bits(params ? params[i] : 0.0f), ""});
  return e;
}

ForgeMoveEvent forge_move_event_sound(float time, const std::string& sound) {
  ForgeMoveEvent e;
  e.type = 6;
  e.time = time;
  e.fields.push_back({12, 4, 0, sound});
  return e;
}

ForgeMoveEvent forge_move_event_effect(float time, int16_t slot, int16_t name_index, int start, uint16_t extra) {
  ForgeMoveEvent e;
  e.type = 12;
  e.time = time;
  e.fields.push_back({8, 2, (uint16_t)slot, ""});
  e.fields.push_back({10, 2, (uint16_t)name_index, ""});
  e.fields.push_back({12, 1, start ? 1u : 0u, ""});
  e.fields.push_back({14, 2, extra, ""});
  return e;
}

ForgeMoveEvent forge_move_event_script(float time, const std::string& function, const float args[4]) {
  ForgeMoveEvent e;
  e.type = 21;
  e.time = time;
  e.fields.push_back({8, 4, 0, function});
  for (int i = 0; i < 4; i++) e.fields.push_back({12 + 4 * (uint32_t)i, 4, f32_bits(args ? args[i] : 0.0f), ""});
  return e;
}

ForgeMoveEvent forge_move_event_offsets(uint32_t type, float time, float at8, float at12, float at16) {
  ForgeMoveEvent e;
  e.type = type;
  e.time = time;
  e.fields.push_back({8, 4, f32_bits(at8), ""});
  e.fields.push_back({12, 4, f32_bits(at12), ""});
  e.fields.push_back({16, 4, f32_bits(at16), ""});
  return e;
}

ForgeMoveEvent forge_move_event_value(uint32_t type, float time, uint32_t value) {
  ForgeMoveEvent e;
  e.type = type;
  e.time = time;
  e.fields.push_back({8, 4, value, ""});
  return e;
}

ForgeBytes forge_move_graph_build(const ForgeMoveGraph* g, ForgeBundle* fb, ForgeMoveGraphLayout* layout) {
  Image im;
  ForgeMoveGraphLayout lay = {};
  im.grow(FORGE_MOVE_HEADER_SIZE);
  uint32_t at = align4(g->sections_at);
  const uint32_t n = (uint32_t)g->nodes.size();

  // Node offsets are known before anything is written: the nodes come last.
  // First the sections, counting their sizes.
  lay.action_records = at;
  at += ACTION_SIZE * (uint32_t)g->action_nodes.size();
  lay.variant_rows = at;
  at += VARIANT_ROW_SIZE * (uint32_t)g->variant_rows.size();
  lay.event_table = at;
  at = align4(at + 2 * (uint32_t)g->events.size());
  lay.event_base = at;
  for (const ForgeMoveEvent& e : g->events) {
    lay.event_offsets.push_back(at);
    at += align4(e.size);
  }
  lay.effect_names = at;
  at += 4 * (uint32_t)g->effect_names.size();
  for (const ForgeMoveNode& node : g->nodes) {
    lay.anim_offsets.push_back(node.has_anim ? at : 0);
    if (node.has_anim) at += ANIM_SIZE;
  }
  lay.expressions = at;
  at += EXPRESSION_SIZE * (uint32_t)g->expressions.size();
  lay.helper_sets = at;
  if (!g->helper_points.empty()) at += 4 + 8 + HELPER_SIZE * (uint32_t)g->helper_points.size();
  lay.named_helpers = at;
  at += NAMED_SIZE * (uint32_t)g->named_helpers.size();
  lay.spheres = at;
  at += SPHERE_SIZE * (uint32_t)g->spheres.size();
  lay.attack_table = at;
  at += 4 * (uint32_t)g->attacks.size();
  std::vector<uint32_t> attack_at;
  for (const ForgeAttackDef& a : g->attacks) {
    attack_at.push_back(at);
    at += align4(14 + 2 * (uint32_t)a.nodes.size());
  }
  lay.node_table = at;
  at += NODE_TABLE_SIZE;
  lay.first_node = at;
  for (const ForgeMoveNode& node : g->nodes) {
    lay.node_offsets.push_back(at);
    at += NODE_SIZE + TRANSITION_SIZE * (uint32_t)node.transitions.size();
  }
  lay.next_hops = g->next_hops.empty() ? 0 : at;
  at += (uint32_t)g->next_hops.size();
  if (g->sections_at < FORGE_MOVE_UNREAD_END && align4(at) > FORGE_MOVE_UNREAD_END) {
    std::fprintf(stderr, "forge: move graph sections do not fit into the header's unread words\n");
    std::abort();
  }
  im.grow(at);
  auto node_offset = [&](int index) -> uint32_t {
    return index >= 0 && (size_t)index < lay.node_offsets.size() ? lay.node_offsets[index] : FORGE_MOVE_NO_NODE;
  };

  // Fixed header.
  im.u32(AT_VERSION, g->version);
  for (uint32_t a = 0; a < FORGE_MOVE_ACTIONS; a++) im.i32(AT_DEFAULT_ROW + 4 * a, g->default_row[a]);
  for (int i = 0; i < 4; i++) im.f32(AT_T0 + 4 * i, g->tuning[FORGE_TUNING_T0 + i]);
  im.f32(AT_BODY_RADIUS, g->tuning[FORGE_TUNING_BODY_RADIUS]);
  im.f32(AT_BODY_HEIGHT, g->tuning[FORGE_TUNING_BODY_HEIGHT]);
  im.f32(AT_BODY_RIGHT, g->tuning[FORGE_TUNING_BODY_RIGHT]);
  im.f32(AT_BODY_FACING, g->tuning[FORGE_TUNING_BODY_FACING]);
  im.f32(AT_COLLISION_RADIUS, g->tuning[FORGE_TUNING_COLLISION_RADIUS]);
  im.f32(AT_COLLISION_HEIGHT, g->tuning[FORGE_TUNING_COLLISION_HEIGHT]);
  im.f32(AT_COLLISION_RIGHT, g->tuning[FORGE_TUNING_COLLISION_RIGHT]);
  im.f32(AT_COLLISION_FACING, g->tuning[FORGE_TUNING_COLLISION_FACING]);
  im.i32(AT_HELPER_SET, g->helper_set);
  im.u32(AT_SPHERE_COUNT, (uint32_t)g->spheres.size());
  im.u32(AT_SPHERES, lay.spheres);
  im.u32(AT_EXPRESSION_COUNT, (uint32_t)g->expressions.size());
  im.u32(AT_EXPRESSIONS, lay.expressions);
  im.u32(AT_NODE_TABLE, lay.node_table);
  im.u32(AT_ACTION_COUNT, (uint32_t)g->action_nodes.size());
  im.u32(AT_ACTIONS, lay.action_records);
  im.u32(AT_EVENT_COUNT, (uint32_t)g->events.size());
  im.u32(AT_EVENT_BASE, lay.event_base);
  im.u32(AT_EVENT_TABLE, lay.event_table);
  im.u32(AT_ATTACK_COUNT, (uint32_t)g->attacks.size());
  im.u32(AT_ATTACK_TABLE, lay.attack_table);
  im.u32(AT_HELPER_SET_COUNT, g->helper_points.empty() ? 0u : 1u);
  im.u32(AT_HELPER_SET_TABLE, lay.helper_sets);
  im.u32(AT_NAMED_COUNT, (uint32_t)g->named_helpers.size());
  im.u32(AT_NAMED, lay.named_helpers);
  im.u32(AT_EFFECT_NAME_COUNT, (uint32_t)g->effect_names.size());
  im.u32(AT_EFFECT_NAMES, lay.effect_names);
  im.u32(AT_VARIANT_COUNT,
         g->variant_count >= 0 ? (uint32_t)g->variant_count : (uint32_t)g->variant_rows.size());
  im.u32(AT_VARIANTS, lay.variant_rows);
  im.i32(AT_MODEL_NAME, string_or_none(fb, g->model_name));

  // Action records and variant rows.
  for (size_t i = 0; i < g->action_nodes.size(); i++)
    im.u32(lay.action_records + ACTION_SIZE * i + 4, node_offset(g->action_nodes[i]));
  for (size_t v = 0; v < g->variant_rows.size(); v++)
    for (uint32_t a = 0; a < FORGE_MOVE_ACTIONS; a++) im.i32(lay.variant_rows + VARIANT_ROW_SIZE * v + 4 * a, g->variant_rows[v][a]);

  // Events.
  for (size_t i = 0; i < g->events.size(); i++) {
    const ForgeMoveEvent& e = g->events[i];
    uint32_t r = lay.event_offsets[i];
    im.u16(lay.event_table + 2 * i, (uint16_t)(r - lay.event_base));
    im.u32(r, e.type);
    im.f32(r + 4, e.time);
    for (const ForgeMoveField& f : e.fields)
      im.put(r + f.offset, f.width, f.text.empty() ? f.value : (uint32_t)string_or_none(fb, f.text));
  }
  for (size_t i = 0; i < g->effect_names.size(); i++)
    im.i32(lay.effect_names + 4 * i, string_or_none(fb, g->effect_names[i]));

  // Animation records.
  for (uint32_t k = 0; k < n; k++) {
    const ForgeMoveNode& node = g->nodes[k];
    uint32_t r = lay.anim_offsets[k];
    if (!r) continue;
    im.f32(r, node.rate);
    im.f32(r + 4, node.turn_rate);
    im.f32(r + 8, node.move_speed);
    im.f32(r + 16, node.tail_target);
    im.f32(r + 20, node.blend_in);
    im.f32(r + 24, node.facing_x);
    im.f32(r + 28, node.facing_y);
    im.u32(r + 40, (uint32_t)node.event_first << 16 | node.event_count);
    im.u32(r + 44, node.flags);
    im.u8(r + 60, node.planner_class);
    im.u8(r + 98, node.push_away);
    im.i32(r + 120, string_or_none(fb, node.clip));
    im.i32(r + 124, string_or_none(fb, node.name));
  }

  // Expressions, helper points, named helpers, body spheres, attack definitions.
  for (size_t i = 0; i < g->expressions.size(); i++) {
    const ForgeMoveExpression& x = g->expressions[i];
    uint32_t r = lay.expressions + EXPRESSION_SIZE * (uint32_t)i;
    im.f32(r, x.speed);
    im.f32(r + 20, x.blend_time);
    im.u32(r + 40, (uint32_t)x.event_first << 16 | x.event_count);
    im.i32(r + 120, string_or_none(fb, x.clip));
    im.i32(r + 124, string_or_none(fb, x.name));
  }
  if (!g->helper_points.empty()) {
    uint32_t set = lay.helper_sets + 4, records = set + 8;
    im.u32(lay.helper_sets, set);
    im.u32(set, (uint32_t)g->helper_points.size());
    im.u32(set + 4, records);
    for (size_t i = 0; i < g->helper_points.size(); i++) {
      uint32_t r = records + HELPER_SIZE * (uint32_t)i;
      for (int j = 0; j < 12; j++) im.f32(r + 4 * j, g->helper_points[i].transform[j]);
      im.u16(r + 48, (uint16_t)g->helper_points[i].node);
      im.u16(r + 50, (uint16_t)g->helper_points[i].mirror);
    }
  }
  for (size_t i = 0; i < g->named_helpers.size(); i++) {
    const ForgeNamedHelper& h = g->named_helpers[i];
    uint32_t r = lay.named_helpers + NAMED_SIZE * (uint32_t)i;
    for (int j = 0; j < 12; j++) im.f32(r + 4 * j, h.transform[j]);
    im.i32(r + 48, string_or_none(fb, h.name));
    im.u16(r + 52, h.node);
    im.u16(r + 54, (uint16_t)h.mirror);
  }
  for (size_t i = 0; i < g->spheres.size(); i++) {
    const ForgeBodySphere& s = g->spheres[i];
    uint32_t r = lay.spheres + SPHERE_SIZE * (uint32_t)i;
    im.f32(r, s.x);
    im.f32(r + 4, s.y);
    im.f32(r + 8, s.z);
    im.f32(r + 12, s.w);
    im.f32(r + 16, s.radius);
    im.u16(r + 20, (uint16_t)s.node);
    im.u16(r + 22, (uint16_t)s.second);
  }
  for (size_t i = 0; i < g->attacks.size(); i++) {
    im.u32(lay.attack_table + 4 * (uint32_t)i, attack_at[i]);
    im.i32(attack_at[i], string_or_none(fb, g->attacks[i].name));
    im.u16(attack_at[i] + 12, (uint16_t)g->attacks[i].nodes.size());
    for (size_t j = 0; j < g->attacks[i].nodes.size(); j++) im.u16(attack_at[i] + 14 + 2 * (uint32_t)j, g->attacks[i].nodes[j]);
  }

  // Node table, nodes and transitions.
  im.u32(lay.node_table + 44, n);
  im.u32(lay.node_table + 48, lay.first_node);
  for (uint32_t k = 0; k < n; k++) {
    const ForgeMoveNode& node = g->nodes[k];
    uint32_t v = lay.node_offsets[k];
    im.u32(v, node.number >= 0 ? (uint32_t)node.number : k);
    im.u32(v + 4, node.has_anim ? lay.anim_offsets[k] : FORGE_MOVE_NO_NODE);
    im.f32(v + 8, node.duration);
    im.u16(v + 14, (uint16_t)node.transitions.size());
    im.u32(v + 16, node.blend_kind);
    im.u32(v + 20, node.follow_on == -2 ? v : node_offset(node.follow_on));
    for (int c = 0; c < 16; c++) im.u8(v + 24 + c, node.class_first[c]);
    for (size_t j = 0; j < node.transitions.size(); j++) {
      const ForgeMoveTransition& t = node.transitions[j];
      uint32_t q = v + NODE_SIZE + TRANSITION_SIZE * (uint32_t)j;
      im.u32(q, t.blend_kind);
      im.u32(q + 4, node_offset(t.target));
      im.u32(q + 8, t.flags);
      im.f32(q + 12, t.input_start);
      im.f32(q + 16, t.input_end);
      im.f32(q + 20, t.switch_start);
      im.f32(q + 24, t.switch_end);
      im.u16(q + 28, (uint16_t)t.priority);
      im.u16(q + 30, (uint16_t)(t.condition_count >= 0 ? t.condition_count : (int16_t)t.conditions.size()));
      for (size_t c = 0; c < t.conditions.size() && c < 4; c++) {
        uint32_t at_c = q + 32 + 16 * (uint32_t)c;
        im.u32(at_c, t.conditions[c].comparison);
        im.u32(at_c + 4, t.conditions[c].channel);
        im.u32(at_c + 8, t.conditions[c].value);
        im.u32(at_c + 12, t.conditions[c].flags);
      }
      im.i32(q + 96, string_or_none(fb, t.named_condition));
      for (int i = 0; i < 4; i++) im.u32(q + 100 + 4 * i, t.args[i]);
    }
  }
  for (size_t i = 0; i < g->next_hops.size(); i++) im.u8(lay.next_hops + i, g->next_hops[i]);
  lay.size = (uint32_t)im.bytes.size();
  if (layout) *layout = lay;
  if (!fb->big_endian) return im.bytes;

  // The second edition's bytes.
  SecondEditionWidths m;
  m.width.assign(im.bytes.size(), 0);
  m.mark(0, lay.first_node, 4);
  for (size_t i = 0; i < g->events.size(); i++) {
    uint32_t r = lay.event_offsets[i];
    if (g->events[i].type == 0) m.mark(r + 8, r + 20, 2);
    if (g->events[i].type == 12) m.mark(r + 8, r + 16, 2);
  }
  m.mark(lay.event_table, lay.event_table + 2 * g->events.size(), 2);
  for (size_t i = 0; i < g->expressions.size(); i++) {
    uint32_t r = lay.expressions + EXPRESSION_SIZE * (uint32_t)i;
    m.mark(r + 40, r + 44, 2);
    m.mark(r + 96, r + 98, 0);
    m.mark(r + 98, r + 104, 2);
  }
  for (size_t i = 0; i < g->named_helpers.size(); i++) {
    uint32_t r = lay.named_helpers + NAMED_SIZE * (uint32_t)i;
    m.mark(r + 52, r + 56, 2);
  }
  for (size_t i = 0; i < g->spheres.size(); i++) {
    uint32_t r = lay.spheres + SPHERE_SIZE * (uint32_t)i;
    m.mark(r + 20, r + 24, 2);
  }
  for (size_t i = 0; i < g->attacks.size(); i++)
    m.mark(attack_at[i] + 12, attack_at[i] + 14 + 2 * g->attacks[i].nodes.size(), 2);
  for (size_t i = 0; i < g->helper_points.size(); i++) {
    uint32_t r = lay.helper_sets + 12 + HELPER_SIZE * (uint32_t)i;
    m.mark(r + 48, r + 52, 2);
  }
  for (uint32_t k = 0; k < n; k++) {
    uint32_t v = lay.node_offsets[k];
    m.mark(v, v + 12, 4);
    m.mark(v + 12, v + 16, 2);
    m.mark(v + 16, v + 24, 4);
    m.mark(v + 24, v + 40, 0);
    m.mark(v + 40, v + 44, 4);
    for (size_t j = 0; j < g->nodes[k].transitions.size(); j++) {
      uint32_t q = v + NODE_SIZE + TRANSITION_SIZE * (uint32_t)j;
      m.mark(q, q + 28, 4);
      m.mark(q + 28, q + 32, 2);
      m.mark(q + 32, q + 116, 4);
    }
  }
  return to_second_edition(im.bytes, m);
}

size_t forge_move_graph_add(ForgeBundle* fb, const ForgeMoveGraph* g, const std::string& item_name,
                            ForgeMoveGraphLayout* layout) {
  uint32_t name = forge_bundle_string(fb, item_name);
  ForgeBytes item = forge_move_graph_build(g, fb, layout);
  return forge_bundle_add_indexed(fb, name, 2, item);
}

uint32_t forge_move_channel_second_edition(uint32_t channel) {
  // The first edition's R1 (12) has no second-edition number; it is given back unchanged.
  if (channel >= 30) return channel + 10;
  switch (channel) {
    case 17: return 12;
    case 14: return 15;
    case 16: return 14;
    case 15: return 17;
    default: return channel;
  }
}

std::vector<uint8_t> forge_move_next_hops(const ForgeMoveGraph* g) {
  size_t n = g->nodes.size();
  std::vector<uint8_t> hops(n * n, 255);
  for (size_t a = 0; a < n; a++) {
    // Breadth-first from a; first[b] = the first step on the way to b.
    std::vector<int> first(n, -1);
    std::deque<size_t> queue;
    first[a] = (int)a;
    queue.push_back(a);
    while (!queue.empty()) {
      size_t u = queue.front();
      queue.pop_front();
      std::vector<int> next;
      for (const ForgeMoveTransition& t : g->nodes[u].transitions)
        if ((t.flags & FORGE_TRANS_INPUT) && t.target >= 0) next.push_back(t.target);
      int follow = g->nodes[u].follow_on == -2 ? (int)u : g->nodes[u].follow_on;
      if (follow >= 0) next.push_back(follow);
      for (int v : next) {
        if ((size_t)v >= n || first[v] >= 0) continue;
        first[v] = u == a ? v : first[u];
        queue.push_back((size_t)v);
      }
    }
    for (size_t b = 0; b < n; b++)
      if (b != a && first[b] >= 0) hops[a * n + b] = (uint8_t)first[b];
  }
  return hops;
}

ForgeMoveGraph forge_sample_move_graph(int big_endian) {
  enum { IDLE, WALK, TURN, PUNCH, JUMP };
  auto ch = [&](uint32_t c) { return big_endian ? forge_move_channel_second_edition(c) : c; };
  auto live = [&](uint32_t cmp, uint32_t c, float v) { return forge_cond_live(cmp, ch(c), v); };
  auto press = [&](uint32_t c) { return forge_cond_press(ch(c)); };
  auto to = [](int target, int16_t priority, std::vector<ForgeMoveCondition> conditions) {
    ForgeMoveTransition t;
    t.target = target;
    t.priority = priority;
    t.blend_kind = 1;
    t.conditions = conditions;
    return t;
  };
  const uint32_t STICK = 31, BACK_HALF = 37, SQUARE = 16, CROSS = 14;

  ForgeMoveGraph g;
  // A node that blends in from the last over 0.1 s and follows on to `follow` (-2 itself).
  auto add_node = [&g](const char* name, const char* clip, float duration, int follow, uint8_t planner_class) {
    ForgeMoveNode node;
    node.name = name;
    node.clip = clip;
    node.duration = duration;
    node.blend_kind = 1;
    node.blend_in = 0.1f;
    node.follow_on = follow;
    node.planner_class = planner_class;
    g.nodes.push_back(node);
  };
  const float tuning[12] = {3, 15, 30, 200, 4, 6, 0, 0, 4, 0, 0, 12};
  std::memcpy(g.tuning, tuning, sizeof tuning);
  const char* names[5] = {"Idle", "Walk", "Turn", "Punch", "Jump"};
  const char* clips[5] = {"idle", "walk", "turn", "punch", "jump"};
  const float durations[5] = {1.0f, 0.8f, 0.5f, 0.6f, 1.0f};
  const uint8_t classes[5] = {11, 9, 13, 0, 13};
  g.nodes.resize(5);
  for (int k = 0; k < 5; k++) {
    ForgeMoveNode& node = g.nodes[k];
    node.name = names[k];
    node.clip = clips[k];
    node.duration = durations[k];
    node.blend_kind = 1;
    node.blend_in = 0.15f;
    node.planner_class = classes[k];
    node.follow_on = (k == IDLE || k == WALK) ? -2 : IDLE;
  }
  g.nodes[WALK].move_speed = 12.0f;
  g.nodes[WALK].turn_rate = 4.0f;  // share of the angle to the stick turned per second
  g.nodes[TURN].turn_rate = 8.0f;
  // Walk turns toward the stick and is steered along its facing; Turn turns in place.
  g.nodes[WALK].flags = 0x8 | 0x1000;
  g.nodes[TURN].flags = 0x8;

  ForgeMoveTransition punch = to(PUNCH, 2, {press(SQUARE)});
  ForgeMoveTransition jump = to(JUMP, 2, {press(CROSS)});
  ForgeMoveTransition turn = to(TURN, 1, {live(FORGE_CMP_GREATER_EQUAL, BACK_HALF, 0.5f)});
  g.nodes[IDLE].transitions = {to(WALK, 0, {live(FORGE_CMP_GREATER_EQUAL, STICK, 0.5f)}), turn, punch, jump};
  g.nodes[WALK].transitions = {to(IDLE, 0, {live(FORGE_CMP_LESS, STICK, 0.2f)}), turn, punch, jump};

  // Punch: the attack (strength 10, against every player, in front and behind) is on from
  // 30 % to 70 % of the move and strikes the wall in front at half time; Jump: airborne at once.
  g.attacks.push_back({"Punch", {5, 6}});
  const float punch_attack[4] = {10, 4, 0.3f, 0};
  g.events.push_back(forge_move_event_attack(0.3f, {0}, 1, punch_attack));
  g.events.back().fields.push_back({24, 4, 0xF, ""});  // target mask: every player slot
  const float wall_hit[4] = {2, 0, 5, 8};                // front face, 5 ahead, 8 up
  g.events.push_back(forge_move_event_script(0.5f, "Monsters::hitBuildingFront", wall_hit));
  g.events.push_back(forge_move_event_attack(0.7f, {0}, 0));
  g.events.push_back(forge_move_event_value(7, 0.05f, 1));
  g.nodes[PUNCH].event_first = 0;
  g.nodes[PUNCH].event_count = 3;
  g.nodes[JUMP].event_first = 3;
  g.nodes[JUMP].event_count = 1;

  g.action_nodes = {IDLE};
  g.default_row[0] = 0;
  g.spheres.push_back({0, 0, 6, 0, 5, 0, 0});
  g.spheres.push_back({0, 0, 12, 0, 3, 1, 0});
  g.spheres.push_back({0, 0, -3, 0, 2, 6, 0});  // the left fist, on the punch's forearm
  // The face layer's expressions, and the points that the gags and the hands use: behind the
  // pelvis, in front of the head, and one on each hand, twins of each other.
  g.expressions.push_back({"Expression_Idle", "face_idle", 1.0f, 0.2f, 0, 0});
  g.expressions.push_back({"Expression_Smile", "face_smile", 1.0f, 0.1f, 0, 0});
  auto helper = [](const char* name, uint16_t node, int16_t mirror, float x, float y, float z) {
    ForgeNamedHelper h{name, {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z}, node, mirror};
    return h;
  };
  g.named_helpers = {helper("fxNode_Fart", 1, -1, 0, -2, -1), helper("fxNode_Belch", 4, -1, 0, 1.5f, 0.5f),
                     helper("Helper L Hand", 7, 3, 0, 0, -1), helper("Helper R Hand", 10, 2, 0, 0, -1)};
  // Helper points for the effect slots of move events: 0 on the right fist, 1 on the left, twins.
  g.helper_points = {ForgeHelperPoint{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1}, 10, 1},
                     ForgeHelperPoint{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1}, 7, 0}};

  // Climbing. Circle with the building's front in reach mounts it (once the "canMount"
  // condition answers); on the face the stick forward climbs (the "climb" clip's root rises
  // one storey a second), cross lets go. Actions 31 (let go) and 73 (the building fell) drop
  // the monster off the face.
  {
    enum { CLIMB_MOUNT = 5, CLIMB_IDLE, CLIMB_UP, CLIMB_LET_GO };
    const uint32_t CIRCLE = 15, FORWARD = 32;
    // A node of the climbing and building moves, appended in node order.
    add_node("Ground_Transition_Front", "idle", 0.4f, CLIMB_IDLE, 13);
    add_node("Climb_Idle", "idle", 1.0f, -2, 13);
    add_node("Climb_Up", "climb", 1.0f, -2, 8);
    add_node("Climb_Let_Go", "jump", 1.5f, IDLE, 5);
    g.nodes[CLIMB_UP].flags = 0x80000;  // the clip's root carries the monster up
    ForgeMoveTransition mount = to(CLIMB_MOUNT, 3, {press(CIRCLE)});
    mount.named_condition = "Monsters::canMount";
    mount.args[0] = f32_bits(2.0f);  // the front face
    g.nodes[IDLE].transitions.push_back(mount);
    ForgeMoveTransition let_go = to(CLIMB_LET_GO, 2, {press(CROSS)});
    g.nodes[CLIMB_IDLE].transitions = {to(CLIMB_UP, 1, {live(FORGE_CMP_GREATER_EQUAL, FORWARD, 0.5f)}), let_go};
    g.nodes[CLIMB_UP].transitions = {to(CLIMB_IDLE, 1, {live(FORGE_CMP_LESS, STICK, 0.2f)}), let_go};

    const uint16_t first = (uint16_t)g.events.size();
    const float mount_blend[4] = {0.25f, 0, 0, 0}, left_hand[4] = {0, 0.2f, 0, 0}, right_hand[4] = {1, 0.2f, 0, 0};
    const float left_off[4] = {0, 0.1f, 0, 0}, right_off[4] = {1, 0.1f, 0, 0};
    g.events.push_back(forge_move_event_value(7, 0.0f, 5));
    g.events.push_back(forge_move_event_script(0.0f, "Monsters::prepareToMount", nullptr));
    g.events.push_back(forge_move_event_script(0.0f, "Monsters::mountBuilding", mount_blend));
    g.events.push_back(forge_move_event_script(0.5f, "Monsters::attachHand", left_hand));
    g.events.push_back(forge_move_event_script(0.5f, "Monsters::attachHand", right_hand));
    g.nodes[CLIMB_MOUNT].event_first = first;
    g.nodes[CLIMB_MOUNT].event_count = 5;
    // Climb_Idle and Climb_Up stay on the face: the mode event that opens the mount.
    for (int k : {CLIMB_IDLE, CLIMB_UP}) {
      g.nodes[(size_t)k].event_first = first;
      g.nodes[(size_t)k].event_count = 1;
    }
    g.nodes[CLIMB_LET_GO].event_first = (uint16_t)g.events.size();
    g.events.push_back(forge_move_event_script(0.0f, "Monsters::unmountBuilding", nullptr));
    g.events.push_back(forge_move_event_script(0.0f, "Monsters::detachHand", left_off));
    g.events.push_back(forge_move_event_script(0.0f, "Monsters::detachHand", right_off));
    g.events.push_back(forge_move_event_script(0.0f, "Monsters::jumpDrop", nullptr));
    g.events.push_back(forge_move_event_value(7, 0.0f, 1));
    g.nodes[CLIMB_LET_GO].event_count = 5;
    g.action_nodes.push_back(CLIMB_LET_GO);
    g.default_row[31] = g.default_row[73] = (int32_t)g.action_nodes.size() - 1;

    // The moves the planner asks for by class on and around a building: mounting either side
    // (circle with the side's "canMount"), punching the wall while hanging (square), turning on
    // the face (triangle), hopping a column along the face (circle where "canHop" allows),
    // pulling up onto the roof at the top (the stick forward where "canMantle" allows) and
    // stamping down through a roof (triangle on the ground) or smashing onto it from a jump.
    enum { SIDE_L = 9, SIDE_R, CLIMB_PUNCH, CLIMB_TURN, CLIMB_HOP, CLIMB_MANTLE, PUNCH_DOWN };
    const uint32_t TRIANGLE = 17;
    add_node("Ground_Transition_Side_L", "idle", 0.4f, CLIMB_IDLE, 13);
    add_node("Ground_Transition_Side_R", "idle", 0.4f, CLIMB_IDLE, 13);
    add_node("Climb_Punch", "punch", 0.6f, CLIMB_IDLE, 0);
    add_node("Climb_Turn", "idle", 0.3f, CLIMB_IDLE, 10);
    add_node("Climb_Hop", "idle", 0.4f, CLIMB_IDLE, 4);
    add_node("Climb_Mantle", "mantle", 1.0f, IDLE, 6);
    add_node("Ground_Punch_Down", "punch", 0.6f, IDLE, 13);
    g.nodes[JUMP].planner_class = 5;
    // The pull-up carries the monster up and forward by the clip's root, free of the face.
    g.nodes[CLIMB_MANTLE].flags = 0x80 | 0x80000 | 0x400 | 0x40000;

    for (int side = 0; side < 2; side++) {
      ForgeMoveTransition t = to(SIDE_L + side, 3, {press(CIRCLE)});
      t.named_condition = "Monsters::canMount";
      t.args[0] = f32_bits((float)side);
      t.args[2] = f32_bits(2.0f);  // the sides swap while mirrored
      g.nodes[IDLE].transitions.push_back(t);
      g.nodes[(size_t)(SIDE_L + side)].event_first = first;
      g.nodes[(size_t)(SIDE_L + side)].event_count = 5;
    }
    g.nodes[IDLE].transitions.push_back(to(PUNCH_DOWN, 2, {press(TRIANGLE)}));
    ForgeMoveTransition hop = to(CLIMB_HOP, 2, {press(CIRCLE)});
    hop.named_condition = "Monsters::canHop";
    ForgeMoveTransition mantle = to(CLIMB_MANTLE, 2, {live(FORGE_CMP_GREATER_EQUAL, FORWARD, 0.5f)});
    mantle.named_condition = "Monsters::canMantle";
    ForgeMoveTransition climb_punch = to(CLIMB_PUNCH, 2, {press(SQUARE)});
    for (ForgeMoveTransition t : {climb_punch, to(CLIMB_TURN, 1, {press(TRIANGLE)}), hop, mantle})
      g.nodes[CLIMB_IDLE].transitions.push_back(t);
    g.nodes[CLIMB_UP].transitions.push_back(mantle);
    g.nodes[CLIMB_UP].transitions.push_back(climb_punch);

    // Every move on the face keeps the face's mode; the punch strikes the cell before the
    // monster's chest, the turn toggles the mirror taken at the next move, the hop shifts the
    // mount one column along the way the monster faces.
    const float wall_punch[4] = {6, 2.5f, 0.5f, 10.5f}, rail[4] = {1, 0, 0, 0};
    auto events_of = [&g](int node, std::vector<ForgeMoveEvent> events) {
      g.nodes[(size_t)node].event_first = (uint16_t)g.events.size();
      g.nodes[(size_t)node].event_count = (uint16_t)events.size();
      g.events.insert(g.events.end(), events.begin(), events.end());
    };
    const ForgeMoveEvent face_mode = forge_move_event_value(7, 0.0f, 5);
    events_of(CLIMB_PUNCH, {face_mode, forge_move_event_script(0.3f, "Monsters::hitBuildingFront", wall_punch)});
    events_of(CLIMB_TURN, {face_mode, forge_move_event_value(8, 0.0f, 1)});
    events_of(CLIMB_HOP, {face_mode, forge_move_event_script(0.2f, "Monsters::changeMountRail", rail)});
    // At the end of the pull-up the monster lets go of the face and stands on the roof.
    events_of(CLIMB_MANTLE, {face_mode, forge_move_event_script(0.95f, "Monsters::unmountBuilding", nullptr),
                             forge_move_event_script(0.95f, "Monsters::detachHand", left_off),
                             forge_move_event_script(0.95f, "Monsters::detachHand", right_off),
                             forge_move_event_value(7, 0.95f, 0)});
    events_of(PUNCH_DOWN, {forge_move_event_script(0.3f, "Monsters::damageRoof", nullptr)});

    // Square in the air smashes down onto whatever roof lies below (class 0 from the jump).
    enum { JUMP_SMASH = 16 };
    add_node("Jump_Smash", "punch", 0.6f, IDLE, 0);
    g.nodes[JUMP].transitions.push_back(to(JUMP_SMASH, 2, {press(SQUARE)}));
    events_of(JUMP_SMASH, {forge_move_event_script(0.2f, "Monsters::damageRoof", nullptr)});

    // Out of health the monster drops (action 67), lies a moment and respawns: the flow
    // director places it, and it falls back into play from above.
    enum { DEATH = 17, RESPAWN, FALL };
    add_node("Death", "idle", 1.0f, RESPAWN, 13);
    add_node("Faceup_Idle_Respawn", "idle", 0.5f, IDLE, 13);
    add_node("Jump_Butt_Slam_fall", "jump", 1.5f, IDLE, 5);
    events_of(RESPAWN, {forge_move_event_script(0.0f, "Monsters::startRespawn", nullptr)});
    events_of(FALL, {forge_move_event_value(7, 0.0f, 1)});
    g.action_nodes.push_back(DEATH);
    g.default_row[67] = (int32_t)g.action_nodes.size() - 1;

    // The hands: R2 grabs what is in front of the hand, L2 throws what is held (10 forward and
    // 10 up), L1 eats it.
    enum { GRAB = 20, THROW, EAT };
    const uint32_t R2 = 10, L2 = 11, L1 = 13;
    add_node("Grab", "punch", 0.5f, IDLE, 13);
    add_node("Throw", "punch", 0.6f, IDLE, 13);
    add_node("Eat", "idle", 0.6f, IDLE, 13);
    const float throw_speeds[4] = {0, 0, 10, 10}, eat[4] = {1, 0, 0, 0};
    events_of(GRAB, {forge_move_event_script(0.4f, "Monsters::doGrabObject", nullptr)});
    events_of(THROW, {forge_move_event_script(0.4f, "Monsters::throwObject", throw_speeds)});
    events_of(EAT, {forge_move_event_script(0.4f, "Monsters::throwObject", eat)});
    for (int from : {IDLE, WALK}) {
      g.nodes[(size_t)from].transitions.push_back(to(GRAB, 2, {press(R2)}));
      g.nodes[(size_t)from].transitions.push_back(to(THROW, 2, {press(L2)}));
      g.nodes[(size_t)from].transitions.push_back(to(EAT, 2, {press(L1)}));
    }
  }

  // Triangle and circle together roar: the roar's shockwave bursts around the monster.
  {
    const size_t ROAR = g.nodes.size();
    const uint32_t TRIANGLE = 17, CIRCLE = 15;
    add_node("Roar", "idle", 0.8f, IDLE, 13);
    g.nodes[ROAR].event_first = (uint16_t)g.events.size();
    g.nodes[ROAR].event_count = 1;
    g.events.push_back(forge_move_event_script(0.2f, "Monsters::fireWeapon", nullptr));
    g.nodes[IDLE].transitions.push_back(to((int)ROAR, 3, {press(TRIANGLE), press(CIRCLE)}));
  }

  // Brought down in play, the monster turns into a person at the end of its fall, who runs off as
  // a streaker; hidden, it waits face up until the level flow lets it respawn (at the earliest
  // 2 seconds into the wait). Still waiting after 3 seconds, it falls again and asks anew (a
  // monster brought down outside play turns human once play begins).
  {
    auto node_named = [&g](const char* name) {
      for (size_t k = 0; k < g.nodes.size(); k++)
        if (g.nodes[k].name == name) return (int)k;
      return -1;
    };
    const int death = node_named("Death"), respawn = node_named("Faceup_Idle_Respawn");
    const int wait = (int)g.nodes.size();
    add_node("Faceup_Idle", "idle", 3.0f, death, 13);
    ForgeMoveTransition back = to(respawn, 1, {});
    back.named_condition = "Monsters::canRespawn";
    back.input_start = back.switch_start = 2.0f;
    g.nodes[(size_t)wait].transitions.push_back(back);
    g.nodes[(size_t)death].follow_on = wait;
    g.nodes[(size_t)death].event_first = (uint16_t)g.events.size();
    g.nodes[(size_t)death].event_count = 1;
    g.events.push_back(forge_move_event_script(0.95f, "Monsters::becomeHuman", nullptr));
  }

  // The grin after a gag gives back a little health, from the face layer's own event.
  const float grin[4] = {5, 0, 0, 0};
  g.expressions[1].event_first = (uint16_t)g.events.size();
  g.expressions[1].event_count = 1;
  g.events.push_back(forge_move_event_script(0.5f, "Monsters::gainHealth", grin));

  g.next_hops = forge_move_next_hops(&g);
  return g;
}

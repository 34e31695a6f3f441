// The edibles module's manager, its item types, the hidden items of the buildings and their
// release when the buildings report broken windows and lost storeys.
#include "street/edibles.h"
#include "common/whole_number.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "building/building.h"
#include "common/rng.h"
#include "common/text_join.h"
#include "world/attachments.h"

namespace {

// Tried in this order, so a property without a prefix wins over, for example, its "Effect|" form.
const char* const PREFIXES[] = {"", "Effect|", "Sound|", "Shape|", "OTRef|", "Script|", "Color|"};

// Doubles an array of records of `size` bytes (first capacity `first`); false when memory is short.
bool grow(void** items, int32_t count, int32_t* capacity, int32_t first, size_t size) {
  // A failed realloc leaves the old array and its count intact, so the caller merely loses the new
  // record. A successful one may move the array, so pointers into it must be taken again; the
  // added space is not cleared.
  if (count < *capacity) return true;
  const int32_t next = *capacity > 0 ? *capacity * 2 : first;
  void* p = std::realloc(*items, size * (size_t)next);
  if (!p) return false;
  *items = p;
  *capacity = next;
  return true;
}

// The first property among the prefixed names, with the set it was found in.
bool find_prefixed(PropertySet set, const char* name, Property* out) {
  // The mere presence of a property decides here, whatever its type; edibles_prop_text goes on
  // past empty texts instead.
  if (!set.offset || !name) return false;
  char key[EDIBLES_NAME_BUFFER];
  for (const char* prefix : PREFIXES) {
    text_join(key, sizeof key, prefix, name);
    if (props_find(set, key, out)) return true;
  }
  return false;
}

// The first match counts, since edibles_add_type does not check for duplicates.
int find_type(const EdiblesManager* m, const char* name) {
  for (int i = 0; i < m->type_count; i++)
    if (text_equal_nocase(m->types[i].name, name)) return i;
  return -1;
}

// Appends a cell; its index or -1 when memory is short.
int append_cell(EdiblesManager* m, int building, int row, int column, int flip, int type) {
  if (!grow((void**)&m->cells, m->cell_count, &m->cell_capacity, EDIBLES_CELLS_FIRST, sizeof(EdibleCell))) return -1;
  // The actor starts at -1, meaning that the item is still hidden and powerup_release may bring it
  // out.
  m->cells[m->cell_count] = EdibleCell{building, row, column, flip, type, -1};
  return m->cell_count++;
}

// A window cell that may hold a random item.
struct Candidate {
  int32_t row, column, flip;
};

// "NumEdibles" of the building's own set, else of its template: only an integer property within
// 0 .. WHOLE_DATA_MAX counts (a count below 0 means nothing to the use); -1 otherwise.
int num_edibles(PropertySet own, PropertySet templ) {
  for (PropertySet s : {own, templ}) {
    Property p;
    if (!s.offset || !props_find(s, "NumEdibles", &p)) continue;
    // The first set that has the property settles the matter: a building's own "NumEdibles" of a
    // wrong type gives -1 without asking the template.
    return (p.type & 0xFF) == PROP_INTEGER ? props_value_whole_in_use(p, 0, WHOLE_DATA_MAX, -1) : -1;
  }
  return -1;
}

// The type a draw picks: the walk over the positive frequencies stops at the first running sum
// that reaches r; beyond every sum the last positive type.
int pick_type(const EdiblesManager* m, float r) {
  // With frequencies 2, 0 and 3, a draw of 1 or 2 picks type 0, 2.5 picks type 2, and 9 also ends
  // on type 2. The result is -1 only when no frequency is positive.
  int chosen = -1;
  float sum = 0.0f;
  for (int t = 0; t < m->type_count; t++) {
    if (!(m->types[t].frequency > 0.0f)) continue;
    sum += m->types[t].frequency;
    chosen = t;
    if (sum >= r) break;
  }
  return chosen;
}

}  // namespace

// Folds only the letters A to Z. A null matches nothing, not even another null.
int text_equal_nocase(const char* a, const char* b) {
  if (!a || !b) return 0;
  for (;; a++, b++) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
    if (x != y) return 0;
    if (!x) return 1;
  }
}

const char* edibles_prop_text(PropertySet set, const char* name) {
  if (!set.offset || !name) return nullptr;
  char key[EDIBLES_NAME_BUFFER];
  for (const char* prefix : PREFIXES) {
    text_join(key, sizeof key, prefix, name);
    const char* text = props_find_string(set, key);
    // An empty string counts as absent, so a later prefix may still supply the text.
    if (text && text[0]) return text;
  }
  return nullptr;
}

float edibles_prop_number(PropertySet set, const char* name, float lo, float hi) {
  Property p;
  return find_prefixed(set, name, &p) ? props_value_float_within(p, lo, hi, 0.0f) : 0.0f;
}

int32_t edibles_prop_whole(PropertySet set, const char* name) {
  Property p;
  int32_t v = 0;
  // v keeps its 0 when the property is missing.
  if (find_prefixed(set, name, &p)) props_value_whole_of(p, &v);
  return v;
}

// The middle of a cell 5 units wide: column 2 lies 12.5 from the box's low x edge. The point is
// 2.5 inside the low y edge and base above the bottom; x is returned as well.
float building_cell_position(const Building* b, int column, float base, Vec3* out) {
  const DamageGrid* g = &b->grid;
  *out = vec3(g->box_min.x + 5.0f * (float)column + 2.5f, g->box_min.y + 2.5f, g->box_min.z + base);
  return out->x;
}

EdiblesManager* edibles_new(const EdiblesHostOps* ops) {
  // The zeroed record is a valid empty manager: null arrays of capacity 0, which grow allocates on
  // first use, and null callbacks, which callers test before use.
  EdiblesManager* m = (EdiblesManager*)std::calloc(1, sizeof(EdiblesManager));
  if (!m) return nullptr;
  if (ops) m->ops = *ops;
  return m;
}

// The types' names are not freed, because edibles_add_type only keeps the pointer it was given.
void edibles_free(EdiblesManager* m) {
  if (!m) return;
  std::free(m->types);
  std::free(m->cells);
  std::free(m->actors);
  std::free(m);
}

// Sets the counts back but keeps the arrays for reuse. next_serial is left running, so serials
// handed out before are not given out again.
void edibles_reset(EdiblesManager* m) {
  m->event_count = m->actor_count = m->cell_count = m->type_count = 0;
  m->fill_rate = m->frequency_total = 0.0f;
}

// Never returns null: with the queue full, the caller gets the scratch record, fills it as usual
// and the event is lost. The actor's position is copied now, so it must be set before queuing.
EdibleEvent* edibles_queue(EdiblesManager* m, int kind, int actor) {
  EdibleEvent* e = m->event_count < EDIBLE_MAX_EVENTS ? &m->events[m->event_count++] : &m->scratch;
  std::memset(e, 0, sizeof *e);
  e->kind = kind;
  e->serial = -1;
  e->actor = actor;
  e->monster = -1;
  if (actor >= 0 && actor < m->actor_count) e->position = m->actors[actor].position;
  return e;
}

int32_t edibles_new_serial(EdiblesManager* m) { return m->next_serial++; }

// Hands out the oldest events first and moves the rest to the front; with fewer places than
// events, the remainder waits for the next call.
int edibles_pop_events(EdiblesManager* m, EdibleEvent* out, int max) {
  if (!m || !out || max <= 0) return 0;
  const int n = m->event_count < max ? m->event_count : max;
  std::memcpy(out, m->events, sizeof(EdibleEvent) * (size_t)n);
  std::memmove(m->events, m->events + n, sizeof(EdibleEvent) * (size_t)(m->event_count - n));
  m->event_count -= n;
  // A reaction's name lives in its own record: it moves with it.
  for (int i = 0; i < n; i++)
    if (out[i].owns_text) out[i].name = out[i].text;
  for (int i = 0; i < m->event_count; i++)
    if (m->events[i].owns_text) m->events[i].name = m->events[i].text;
  return n;
}

int edibles_add_type(EdiblesManager* m, const char* name, float frequency) {
  if (!grow((void**)&m->types, m->type_count, &m->type_capacity, EDIBLES_TYPES_FIRST, sizeof(EdibleType))) return -1;
  EdibleType* t = &m->types[m->type_count];
  // Only the pointer is kept, so the text must outlive the type.
  t->name = name;
  t->set = PropertySet{};
  if (m->ops.find_set_in_file && name) m->ops.find_set_in_file(&t->set, m->ops.ctx, EDIBLES_OBJECT_FILE, name);
  t->frequency = frequency;
  // Decided by the first six letters, with case counting, unlike the name comparison in find_type.
  t->hazard = name && std::strncmp(name, "Hazard", 6) == 0;
  return m->type_count++;
}

int edibles_load(EdiblesManager* m, PropertySet def) {
  if (!m) return 0;
  // Done before looking for "Edibles", so a definition without it leaves the manager empty and not
  // with the last block's types.
  edibles_reset(m);
  const PropertySet set = def.offset ? props_find_set(def, "Edibles") : PropertySet{};
  if (!set.offset) return 0;
  m->fill_rate = props_find_float_within(set, "FillRate", 0.0f, 0.0f, 1.0f);  // a share of the cells
  Property rows[EDIBLES_MAX_ROWS_READ];
  PropertySet owner{};
  const uint32_t n = props_find_all(set, "EdibleInstance|", &owner, rows, EDIBLES_MAX_ROWS_READ);
  for (uint32_t i = 0; i < n; i++) {
    const PropertySet row = props_value_set(owner, rows[i]);
    const char* name = props_find_string(row, "OTRef|Name");
    Property frequency;
    // A row needs both a name and a "Frequency"; one lacking either is left out.
    if (!name || !props_find(row, "Frequency", &frequency)) continue;
    // A "Frequency" that is no number weighs nothing; the others are held so that their sum stays
    // a number.
    const float f = props_find_float_within(row, "Frequency", 0.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
    if (edibles_add_type(m, name, f) >= 0) m->frequency_total += f;
  }
  return m->type_count;
}

int edibles_find_cell(const EdiblesManager* m, int building, int row, int column) {
  if (!m) return -1;
  for (int i = 0; i < m->cell_count; i++) {
    const EdibleCell* c = &m->cells[i];
    if (c->building == building && c->storey_row == row && c->column == column) return i;
  }
  return -1;
}

int edibles_set_cell_item(EdiblesManager* m, int building, int row, int column, const char* name) {
  if (!m || !name) return -1;
  int type = find_type(m, name);
  // Weight 0 keeps a type made for a named item out of the random fill, since pick_type passes
  // over it.
  if (type < 0) type = edibles_add_type(m, name, 0.0f);
  if (type < 0) return -1;
  const int cell = edibles_find_cell(m, building, row, column);
  if (cell >= 0) {
    // Only the type changes; the cell keeps its flip and its actor.
    m->cells[cell].type = type;
    return cell;
  }
  return append_cell(m, building, row, column, 0, type);
}

int edibles_place_cryotube(EdiblesManager* m, int building, int row, int column) {
  if (!m) return -1;
  const int before = m->type_count;
  const int cell = edibles_set_cell_item(m, building, row, column, EDIBLES_CRYOTUBE);
  // A cryotube type made here is a hazard; one the block loaded keeps its own flag.
  if (cell >= 0 && m->type_count > before) m->types[m->cells[cell].type].hazard = 1;
  return cell;
}

// Works in two passes: a random fill over shuffled window cells, then the rows that name their
// cells. Returns how many cells were added, so a cell that merely changed its type is not counted.
int edibles_fill_building(EdiblesManager* m, int building, PropertySet own, PropertySet templ, int columns,
                          int storeys) {
  if (!m) return 0;
  const int before = m->cell_count;
  // The candidates, each with its placement draw; the ground floor never holds an item.
  Candidate candidates[EDIBLES_MAX_CANDIDATES];
  int count = 0;
  const int row_limit = storeys < EDIBLES_ROW_LIMIT ? storeys : EDIBLES_ROW_LIMIT;
  for (int row = 1; row < row_limit && count < EDIBLES_MAX_CANDIDATES; row++)
    for (int column = 0; column < columns && count < EDIBLES_MAX_CANDIDATES; column++) {
      // An intact window counts; a cell that does not exist could never give an item out, so it
      // is no candidate (and draws nothing).
      if (m->ops.cell_kind && m->ops.cell_kind(m->ops.ctx, building, row, column) != 0) continue;
      // The flip is drawn for each candidate, even when no type is loaded and nothing will be
      // placed.
      candidates[count++] = Candidate{row, column, rng_next_float() >= 0.5f};
    }

  if (m->type_count > 0 && m->frequency_total > 0.0f && count > 0) {
    int wanted = whole_number((float)count * m->fill_rate + 0.5f);
    const int fixed = num_edibles(own, templ);
    // A fixed count replaces the one from the fill rate, and 0 leaves the random fill empty.
    if (fixed >= 0) wanted = fixed;
    // Never more items than candidates: a fill rate above 1 would run past them.
    if (wanted > count) wanted = count;
    int32_t order[EDIBLES_MAX_CANDIDATES];
    for (int i = 0; i < count; i++) order[i] = i;
    // Shuffles the indices by swaps, so each candidate stays in the list once and the first wanted
    // entries are different cells.
    for (int i = 0; i < count; i++) {
      const int j = (int)(rng_additive_next() % (uint32_t)count);
      const int32_t t = order[i];
      order[i] = order[j];
      order[j] = t;
    }
    for (int n = 0; n < wanted; n++) {
      // The factor is 1/2^32, which maps a 32-bit draw onto the range up to frequency_total:
      // 0x80000000 gives half of it.
      const float r = (float)rng_additive_next() * 2.3283064e-10f * m->frequency_total;
      const int type = pick_type(m, r);
      if (type < 0) continue;
      const Candidate* c = &candidates[order[n]];
      // The cell may already hold an item, such as a cryotube placed earlier; its type is then
      // replaced so that a cell has one entry.
      const int cell = edibles_find_cell(m, building, c->row, c->column);
      if (cell >= 0)
        m->cells[cell].type = type;
      else
        append_cell(m, building, c->row, c->column, c->flip, type);
    }
  }

  // The building's own rows, else its template's: they name their cells.
  Property rows[EDIBLES_MAX_EXPLICIT];
  PropertySet owner{};
  uint32_t n = own.offset ? props_find_all(own, "EdibleInstance|", &owner, rows, EDIBLES_MAX_EXPLICIT) : 0;
  // The template's rows are read only when the building has none of its own; the two are not
  // merged.
  if (n == 0 && templ.offset) n = props_find_all(templ, "EdibleInstance|", &owner, rows, EDIBLES_MAX_EXPLICIT);
  for (uint32_t i = 0; i < n; i++) {
    const PropertySet row = props_value_set(owner, rows[i]);
    const char* name = props_find_string(row, "Name");
    Property cell, floor;
    if (!name || !props_find(row, "cell", &cell) || !props_find(row, "floor", &floor)) continue;
    // Comes after the random fill, so a named cell overrides what was drawn for it. Floor 0 is
    // accepted here, though the fill leaves it out.
    edibles_set_cell_item(m, building, props_find_whole(row, "floor", 0), props_find_whole(row, "cell", 0), name);
  }
  return m->cell_count - before;
}

// Each row of the matrix is one local axis, with the position in the last row. Zero angles give
// the identity; a yaw of a quarter turn makes the first row (0, 1, 0). Must run again after a
// change of position or angles.
void powerup_build_world(PowerupActor* a) {
  const float cy = std::cos(a->yaw), sy = std::sin(a->yaw), cp = std::cos(a->pitch), sp = std::sin(a->pitch);
  float* w = a->world.m;
  w[0] = cy, w[1] = sy, w[2] = 0.0f, w[3] = 0.0f;
  w[4] = -sy * cp, w[5] = cy * cp, w[6] = sp, w[7] = 0.0f;
  w[8] = sy * sp, w[9] = -cy * sp, w[10] = cp, w[11] = 0.0f;
  w[12] = a->position.x, w[13] = a->position.y, w[14] = a->position.z, w[15] = 1.0f;
}

// Turns a hidden item into an actor standing in its window. Does nothing when the cell has no
// type, already has an actor, or the host gives no position, so repeated damage to a window makes
// no second actor.
void powerup_release(EdiblesManager* m, int cell_index) {
  if (!m || cell_index < 0 || cell_index >= m->cell_count) return;
  const EdibleCell c = m->cells[cell_index];
  if (c.type < 0 || c.type >= m->type_count || c.actor >= 0 || !m->ops.cell_position) return;
  Vec3 at;
  if (!m->ops.cell_position(m->ops.ctx, c.building, c.storey_row, c.column, &at)) return;
  // May move the actor array, so the pointer to the new actor is taken only afterwards.
  if (!grow((void**)&m->actors, m->actor_count, &m->actor_capacity, EDIBLES_ACTORS_FIRST, sizeof(PowerupActor))) return;
  const int index = m->actor_count++;
  PowerupActor* a = &m->actors[index];
  std::memset(a, 0, sizeof *a);
  const EdibleType* t = &m->types[c.type];
  a->name = t->name;
  a->set = t->set;
  a->cell = cell_index;
  a->state = POWERUP_IN_WINDOW;
  a->position = at;
  a->effect_serial = -1;
  a->timer = -1.0f;
  const char* script = edibles_prop_text(a->set, "ScriptName");
  // Goes by the script's name and not the type's, whereas powerup_on_cell_damaged compares the
  // type's name.
  a->is_cryotube = script && std::strstr(script, "Cryotube") != nullptr;
  a->duration = -1.0f;
  const PropertySet shape = a->set.offset ? props_find_set(a->set, "ActorAnimShape|Default") : PropertySet{};
  if (shape.offset) {
    const char* name = props_find_string(shape, "Shape|ShapeName");
    // "InvisShape" leaves the actor without a model, but it still gets its look and duration.
    a->shape = name && !text_equal_nocase(name, "InvisShape") ? name : nullptr;
    a->look = attach_new_look();
    a->duration = props_find_seconds(shape, "Duration", -1.0f);
  }
  if (const char* effect = edibles_prop_text(a->set, "Effect")) {
    EdibleEvent* e = edibles_queue(m, EDIBLE_EVENT_EFFECT_START, index);
    // The event and the actor carry the same serial, which ties the running effect to this actor;
    // -1 means it has none.
    e->serial = edibles_new_serial(m);
    e->name = effect;
    a->effect_serial = e->serial;
  }
  a->rotate = edibles_prop_whole(a->set, "Rotate") != 0;
  if (a->is_cryotube)
    if (const char* sound = edibles_prop_text(a->set, "Sound")) edibles_queue(m, EDIBLE_EVENT_SOUND, index)->name = sound;
  powerup_build_world(a);
  // Links the cell to its actor; from now on the release tests see it as taken out.
  m->cells[cell_index].actor = index;
}

void powerup_on_cell_damaged(EdiblesManager* m, int building, int row, int column, int level, int state) {
  // Damage below level 2 leaves the item hidden.
  if (!m || level < 2) return;
  const int cell = edibles_find_cell(m, building, row, column);
  if (cell < 0) return;
  const EdibleCell* c = &m->cells[cell];
  if (c->type < 0 || c->type >= m->type_count) return;
  const EdibleType* t = &m->types[c->type];
  // A collapsing building keeps its hazards.
  if (c->actor < 0 && (state < 4 || !t->hazard)) powerup_release(m, cell);
  // Read again after the release, which stores the new actor's index in the cell. If the release
  // failed, the index is still -1 and nothing is ejected.
  c = &m->cells[cell];
  if (c->actor >= 0 && c->actor < m->actor_count && text_equal_nocase(t->name, EDIBLES_CRYOTUBE) &&
      m->actors[c->actor].state == POWERUP_IN_WINDOW)
    powerup_eject(m, c->actor, -1);
}

// Items in the destroyed row are lost, while those in the two given rows come out. With row 3
// destroyed and rows 2 and 4 given, row 3 is emptied and the hidden items of 2 and 4 are released;
// a negative row is ignored.
void powerup_on_cell_destroyed(EdiblesManager* m, int building, int destroyed_row, int row_a, int row_b) {
  if (!m) return;
  for (int i = 0; i < m->cell_count; i++) {
    EdibleCell* c = &m->cells[i];
    if (c->building != building) continue;
    if (c->storey_row == destroyed_row) {
      if (c->actor >= 0) powerup_remove(m, c->actor);
      c = &m->cells[i];
      // Without a type the cell can no longer release anything, though its entry stays in the
      // list.
      c->type = c->actor = -1;
    } else if ((row_a >= 0 && c->storey_row == row_a) || (row_b >= 0 && c->storey_row == row_b)) {
      if (c->type >= 0 && c->actor < 0) powerup_release(m, i);
    }
  }
}

int edibles_type_count(const EdiblesManager* m) { return m ? m->type_count : 0; }
const EdibleType* edibles_get_type(const EdiblesManager* m, int i) {
  return m && i >= 0 && i < m->type_count ? &m->types[i] : nullptr;
}
int edibles_cell_count(const EdiblesManager* m) { return m ? m->cell_count : 0; }
const EdibleCell* edibles_get_cell(const EdiblesManager* m, int i) {
  return m && i >= 0 && i < m->cell_count ? &m->cells[i] : nullptr;
}
int edibles_actor_count(const EdiblesManager* m) { return m ? m->actor_count : 0; }
// Points into an array that the next release may move, so it should not be kept across one.
const PowerupActor* edibles_get_actor(const EdiblesManager* m, int i) {
  return m && i >= 0 && i < m->actor_count ? &m->actors[i] : nullptr;
}

// Returns 0 with the record filled, or -1 with it untouched when there is no such actor. The
// matrix is the one last built by powerup_build_world.
int edibles_attach_object(const EdiblesManager* m, int index, AttachObject* out) {
  const PowerupActor* a = edibles_get_actor(m, index);
  if (!a) return -1;
  out->mode = a->state;
  out->name = a->name;
  out->model = a->shape;
  out->look = a->look;
  out->set = a->set;
  out->matrix = a->world;
  return 0;
}

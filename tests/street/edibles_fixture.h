// An edibles module over one property file written by the forge (the block definition and the
// item templates side by side) with host callbacks over a small table of window cells: a
// building's cells exist for rows 0 .. rows-1 and columns 0 .. columns-1 unless listed as
// missing, each at damage level 0 unless set; a cell's position is (5 column + 2.5, 2.5,
// 6 + 3 row), moved by the sway in x while the building sways.
#pragma once
#include "common/rng.h"
#include "data/props.h"
#include "street/edibles.h"
#include "tests/forge/forge_edibles.h"
#include "tests/forge/forge_props_file.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

struct EdiblesWorld {
  ForgeProps fp;
  std::unique_ptr<ForgePropsFile> file;
  EdiblesManager* m = nullptr;
  int rows = 10, columns = 4;
  std::map<std::tuple<int, int, int>, int> levels;
  std::set<std::tuple<int, int, int>> missing;
  float sway = 0.0f;
  int swaying = 0;
  int with_cell_kind = 1;
  int with_extent = 0;
  int def = -1;

  EdiblesWorld() {
    rng_set_seed(RNG_START_STATE);
    rng_additive_seed(12345);
    def = forge_props_add_set(&fp, "Block");
  }
  ~EdiblesWorld() { edibles_free(m); }
  EdiblesWorld(const EdiblesWorld&) = delete;
  EdiblesWorld& operator=(const EdiblesWorld&) = delete;

  void open() {
    file = forge_props_open(fp);
    ASSERT_TRUE(file);
    EdiblesHostOps ops{find, with_cell_kind ? cell_kind : nullptr, cell_position, cell_position_sunk,
                       with_extent ? extent : nullptr, this};
    m = edibles_new(&ops);
    ASSERT_TRUE(m);
  }
  PropertySet set(const char* name) const { return props_find_set_by_name(&file->pd, name); }
  int load() { return edibles_load(m, set("Block")); }
  int fill(int building, int storeys, const char* own = nullptr, const char* templ = nullptr) {
    return edibles_fill_building(m, building, own ? set(own) : PropertySet{}, templ ? set(templ) : PropertySet{},
                                 columns, storeys);
  }
  void damage(int building, int row, int column, int level, int state = 1) {
    levels[{building, row, column}] = level;
    powerup_on_cell_damaged(m, building, row, column, level, state);
  }
  std::vector<EdibleEvent> events() {
    std::vector<EdibleEvent> out(EDIBLE_MAX_EVENTS);
    out.resize((size_t)edibles_pop_events(m, out.data(), EDIBLE_MAX_EVENTS));
    return out;
  }
  const PowerupActor* actor(int i) const { return edibles_get_actor(m, i); }
  // An item template.
  void item(const ForgeItem& it) { forge_item(&fp, it); }
  // Templates of these names with these texts; then the module opens and loads the block.
  void start(const std::vector<std::string>& names, const std::vector<std::pair<std::string, std::string>>& texts = {}) {
    for (const std::string& n : names) {
      ForgeItem it;
      it.name = n;
      it.texts = texts;
      item(it);
    }
    open();
    load();
  }

  static EdiblesWorld* self(void* ctx) { return static_cast<EdiblesWorld*>(ctx); }
  static PropertySet* find(PropertySet* out, void* ctx, const char* file_name, const char* name) {
    *out = std::string(file_name ? file_name : "") == EDIBLES_OBJECT_FILE ? self(ctx)->set(name) : PropertySet{};
    return out;
  }
  bool exists(int b, int row, int column) const {
    return row >= 0 && row < rows && column >= 0 && column < columns && !missing.count({b, row, column});
  }
  static int32_t cell_kind(void* ctx, int32_t b, int32_t row, int32_t column) {
    const EdiblesWorld* w = self(ctx);
    if (!w->exists(b, row, column)) return -1;
    auto it = w->levels.find({b, row, column});
    return it == w->levels.end() ? 0 : it->second;
  }
  static int32_t cell_position(void* ctx, int32_t b, int32_t row, int32_t column, Vec3* out) {
    if (!self(ctx)->exists(b, row, column)) return 0;
    *out = vec3(5.0f * (float)column + 2.5f, 2.5f, 6.0f + 3.0f * (float)row);
    return 1;
  }
  static int32_t cell_position_sunk(void* ctx, int32_t b, int32_t row, int32_t column, Vec3* out) {
    if (!self(ctx)->swaying || !cell_position(ctx, b, row, column, out)) return 0;
    out->x += self(ctx)->sway;
    return 1;
  }
  static int32_t extent(void*, int32_t, Vec3* point, int32_t* storeys) {
    point->x += 10.0f;
    *storeys = 4;
    return 1;
  }
};

inline int count_kind(const std::vector<EdibleEvent>& events, int kind) {
  int n = 0;
  for (const EdibleEvent& e : events) n += e.kind == kind;
  return n;
}

inline const EdibleEvent* first_of(const std::vector<EdibleEvent>& events, int kind) {
  for (const EdibleEvent& e : events)
    if (e.kind == kind) return &e;
  return nullptr;
}

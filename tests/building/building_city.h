// A small city for the building tests: the sample world bundle (with its building art), the
// sample templates plus any a test adds, and one block "A" whose definition a test fills;
// a recording scorer and the sample effects with a real effect manager.
#pragma once
#include "building/building.h"
#include "building/buildings.h"
#include "data/bundle.h"
#include "data/props.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_buildings.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_world_bundle.h"
#include "world/block_loader.h"
#include "world/world.h"
#include "world/world_files.h"
#include "world/block_loader.h"
#include "world/world_scene.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct BuildingCity {
  std::unique_ptr<ForgeTempArchive> archive;
  WorldFiles* files = nullptr;
  WorldScene* scene = (WorldScene*)calloc(1, sizeof(WorldScene));
  PropertySet block{};

  // `templates` adds sets to the "Test_buildings" file; `fill` adds to the block definition.
  BuildingCity(const std::function<void(ForgeProps*)>& templates, const std::function<void(ForgeProps*, int)>& fill,
               bool truncate_buildings = false) {
    std::vector<ForgeArchiveFile> files_in;
    files_in.push_back({"Test.bdp", forge_sample_world_bundle()});
    ForgeProps fp;
    int world = forge_props_add_set(&fp, "WorldData");
    int data = forge_props_add_set(&fp, "BlockData", 0);
    forge_props_ref(&fp, world, "BlockData", data);
    int list = forge_props_add_set(&fp, "BlockList", 0);
    forge_props_ref(&fp, data, "BlockList", list);
    forge_props_string(&fp, list, "Block", "A", FORGE_PROP_LIST_ELEMENT);
    int def = forge_props_add_set(&fp, "BlockDef|A", 0);
    forge_props_ref(&fp, data, "BlockDef|A", def);
    forge_props_float(&fp, def, "BackRowOffset", 10.0f);
    if (fill) fill(&fp, def);
    files_in.push_back({"Test_Props.bdp", forge_props_file(fp)});
    ForgeProps bp;
    forge_sample_building_templates(&bp);
    if (templates) templates(&bp);
    ForgeBytes buildings = forge_props_file(bp);
    if (truncate_buildings) buildings.resize(buildings.size() / 2);
    files_in.push_back({"Test_buildings.bdp", buildings});
    archive = std::make_unique<ForgeTempArchive>(files_in);
    files = world_files_open(&archive->archive, "Test");
    if (!files) return;
    PropertySet block_data = props_find_set(files->world_data, "BlockData");
    block = props_find_set(block_data, "BlockDef|A");
    scene->render.world_bundle = &files->world_bundle;
    scene->current_building = -1;
  }
  ~BuildingCity() {
    world_destroy(scene);
    free(scene);
    world_files_close(files);
  }
  BuildingCity(const BuildingCity&) = delete;
  BuildingCity& operator=(const BuildingCity&) = delete;

  // The i-th "BuildingInstance|" of block A.
  PropertySet instance(int i) const {
    static Property list[512];
    PropertySet owner = block;
    uint32_t n = props_find_all(block, "BuildingInstance|", &owner, list, 512);
    return i >= 0 && (uint32_t)i < n ? props_value_set(owner, list[i]) : PropertySet{};
  }
};

// The block loader's hooks with only the building module wired (as the game wires it): the
// block's "BuildingInstance|" sets become buildings, then they are prepared.
inline const BlockLoadHooks* building_city_ops() {
  static const BlockLoadHooks hooks = [] {
    BlockLoadHooks m{};
    m.building_instantiate = [](void*, WorldFiles* files, WorldScene* scene, PropertySet set, float back_row,
                                float y_shift, int distant) {
      return building_instantiate(files, scene, set, back_row, y_shift, distant);
    };
    m.buildings_prepare = [](void*, WorldScene* scene, PropertySet lighting) { buildings_prepare(scene, lighting); };
    return m;
  }();
  return &hooks;
}

// Records the damage events the building update hands on.
struct Scores {
  std::vector<BuildingScoreEvent> events;
  BuildingScorer scorer{[](void* user, const BuildingScoreEvent* e) { ((Scores*)user)->events.push_back(*e); }, this,
                        nullptr};
};

// The arrays of a mesh, to compare what a step kept with what making it again gives.
inline std::vector<float> mesh_bytes(const ShapeMesh* m) {
  std::vector<float> out;
  if (!m) return out;
  out.push_back((float)m->vertex_count);
  out.push_back((float)m->triangle_count);
  if (m->positions) out.insert(out.end(), m->positions, m->positions + 3 * m->vertex_count);
  if (m->normals) out.insert(out.end(), m->normals, m->normals + 3 * m->vertex_count);
  if (m->texcoords) out.insert(out.end(), m->texcoords, m->texcoords + 2 * m->vertex_count);
  if (m->colors) out.insert(out.end(), m->colors, m->colors + 4 * m->vertex_count);
  for (uint32_t t = 0; m->triangles && t < 3 * m->triangle_count; t++) out.push_back((float)m->triangles[t]);
  return out;
}

// The sample effects with a real effect manager.
using Effects = ForgeSampleEffects;

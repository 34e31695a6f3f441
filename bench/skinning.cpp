// Processor skinning speed, in skinned vertices per second (positions and normals): the sample
// monster's skinned meshes at its walk pose, and a 10,000-vertex mesh with four influences per
// vertex over 64 bones.
#include "data/shape.h"
#include "model/instance.h"
#include "model/skinning.h"
#include "tests/forge/forge_character.h"
#include "tests/forge/forge_city.h"
#include "world/characters.h"
#include "world/world.h"
#include "world/world_animate.h"
#include "world/world_files.h"
#include "world/world_scene.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Spawns the monster from a forged archive into an otherwise empty world, poses it once, then
// times the matrices and the skinning of its draw items together.
void sample_monster(benchmark::State& state) {
  std::vector<ForgeArchiveFile> files;
  forge_character_files(forge_sample_character("Bruntle"), 0, &files);
  ForgeTempArchive archive(files);
  // Both structs are zeroed on the heap and borrow what they point to: wf refers to the archive
  // local, and w refers to wf. The archive is destroyed at the end of the function, after both are
  // freed.
  WorldFiles* wf = (WorldFiles*)calloc(1, sizeof(WorldFiles));
  World* w = (World*)calloc(1, sizeof(World));
  wf->archive = &archive.archive;
  w->files = wf;
  // Zeroed rows would name instance 0, which is a valid index, so every row is set to -1 before
  // the spawn fills one in.
  for (MonsterAnimSlot& row : w->scene.monster_rows) row.body = row.building = -1;
  // The spawn is not tried when the archive failed to open, because the test stops at the first
  // failure.
  if (archive.result != 0 || mslot_spawn_character(wf, &w->scene, "Bruntle", 1, 0, 0, 0) != 0) {
    state.SkipWithError("the sample monster does not spawn");
  } else {
    InstanceTable* t = &w->scene.render.models;
    const ModelInstance* body = &t->instances[w->scene.monster_rows[0].body];
    // Posing happens once, outside the loop, so its cost is not measured; skin_matrices inside the
    // loop is.
    instance_pose(&w->scene, &t->instances[w->scene.monster_rows[0].body], 0.3);
    static Mat4 matrices[SKIN_MAX_MATRICES];
    int64_t vertices = 0;
    for (auto _ : state) {
      int n = skin_matrices(body, matrices);
      for (int32_t d = 0; d < t->draw_item_count; d++) {
        DrawItem* item = &t->draw_items[d];
        // The draw item table covers the whole scene, so items without skin state and items of
        // other instances are passed over.
        if (!item->skin || item->instance != w->scene.monster_rows[0].body) continue;
        skin_vertices(item->skin, &t->meshes[item->mesh].list, matrices, n);
        // Summed over all iterations as they run, so the counter below takes the total without
        // multiplying by the iteration count.
        vertices += item->skin->vertex_count;
      }
      benchmark::ClobberMemory();
    }
    state.counters["vertices/s"] = benchmark::Counter((double)vertices, benchmark::Counter::kIsRate);
  }
  // Both outcomes of the spawn end up here. The scene lies inside w, so it must be torn down
  // before w is freed.
  world_destroy(&w->scene);
  free(w);
  free(wf);
}
BENCHMARK(sample_monster);

// Times skin_vertices alone: the matrices are built once before the loop, unlike in
// sample_monster.
void mesh_10000_4_influences(benchmark::State& state) {
  const uint32_t VERTICES = 10000, BONES = 64;
  std::vector<float> positions(3 * VERTICES), normals(3 * VERTICES);
  for (uint32_t v = 0; v < VERTICES; v++) {
    // The vertices wind up a cylinder of radius 5, rising 0.002 per vertex to a height of about
    // 20, and the normals point straight out from its axis with length 1.
    float a = 0.01f * (float)v;
    positions[3 * v] = std::cos(a) * 5.0f;
    positions[3 * v + 1] = std::sin(a) * 5.0f;
    positions[3 * v + 2] = 0.002f * (float)v;
    normals[3 * v] = std::cos(a);
    normals[3 * v + 1] = std::sin(a);
    normals[3 * v + 2] = 0.0f;
  }
  // The mesh and its list borrow the vectors' storage and the stack, so they must outlive the skin
  // state and are not passed to mesh_list_free.
  ShapeMesh mesh = {};
  mesh.vertex_count = VERTICES;
  mesh.positions = positions.data();
  mesh.normals = normals.data();
  ShapeMeshList list = {&mesh, 1, 0};
  SkinState* skin = skin_state_new(&list);
  for (uint32_t v = 0; v < VERTICES; v++)
    for (int k = 0; k < 4; k++) {
      // The four bones of a vertex are 17 apart modulo 64 and so always differ: vertex 50 gets 50,
      // 3, 20 and 37. Four weights of 0.25 add up to 1.
      skin->bone_bytes[4 * v + k] = (uint8_t)((v + 17 * k) % BONES);
      skin->weights[4 * v + k] = 0.25f;
    }
  static Mat4 matrices[BONES];
  for (uint32_t b = 0; b < BONES; b++) {
    float a = 0.1f * (float)b;
    mat4_identity(&matrices[b]);
    // Bone b turns by 0.1 * b radians about z and shifts by b along x, so bone 10 turns 1 radian
    // and moves 10.
    matrices[b].m[0] = matrices[b].m[5] = std::cos(a);
    matrices[b].m[1] = std::sin(a);
    matrices[b].m[4] = -std::sin(a);
    matrices[b].m[12] = (float)b;
  }
  for (auto _ : state) {
    skin_vertices(skin, &list, matrices, (int)BONES);
    benchmark::ClobberMemory();
  }
  state.counters["vertices/s"] =
      benchmark::Counter((double)state.iterations() * VERTICES, benchmark::Counter::kIsRate);
  skin_state_free(skin);
}
BENCHMARK(mesh_10000_4_influences);

}  // namespace

BENCHMARK_MAIN();

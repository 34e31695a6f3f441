// Name lookups at city scale, each name looked up once per iteration, at 1k to 64k entries:
// property sets by name (and a property in each), effect definitions by name, and models
// spawned by name from a world bundle. Bundle items by name are in bench/bundle.cpp.
#include "data/bundle.h"
#include "data/props.h"
#include "model/instance.h"
#include "render/fx/effect_library.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_props.h"
#include "tests/forge/forge_shape.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string numbered(const char* stem, int i) {
  char name[48];
  std::snprintf(name, sizeof name, "%s_%05d", stem, i);
  return name;
}

struct OpenBundle {
  Bundle b{};
  explicit OpenBundle(const ForgeBytes& file) {
    uint8_t* buf = forge_bundle_malloc(file);
    if (bundle_open(&b, buf, (uint32_t)file.size()) != 0) {
      std::free(buf);
      std::abort();
    }
  }
  ~OpenBundle() { bundle_close(&b); }
};

// `count` top-level sets of two properties each, every set found by name and its second
// property read.
void BM_LookupEveryPropertySet(benchmark::State& state) {
  int count = (int)state.range(0);
  ForgeProps fp;
  for (int i = 0; i < count; i++) {
    int s = forge_props_add_set(&fp, numbered("BlockDef|Set", i));
    forge_props_int(&fp, s, "Count", i);
    forge_props_float(&fp, s, "Scale", 1.0f);
  }
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_props_add_to_bundle(&fb, &fp, "props");
  OpenBundle ob(forge_bundle_build(&fb));
  PropertyData pd;
  props_bind(&pd, &ob.b);
  std::vector<std::string> names;
  for (int i = 0; i < count; i++) names.push_back(numbered("blockdef|set", i));  // other case
  for (auto _ : state) {
    int found = 0;
    for (int i = 0; i < count; i++) {
      PropertySet set = props_find_set_by_name(&pd, names[i].c_str());
      found += props_find_float(set, "scale", 0.0f) == 1.0f;
    }
    if (found != count) state.SkipWithError("a set was not found");
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_LookupEveryPropertySet)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);

// `count` effect definitions, each found by name as an effect start does.
void BM_LookupEveryEffect(benchmark::State& state) {
  int count = (int)state.range(0);
  std::vector<std::string> dict = forge_fx_dictionary();
  ForgeBytes boot = forge_fx_boot_elf(dict);
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  for (int i = 0; i < count; i++) forge_fx_add_effect(&fb, dict, numbered("Fx", i), "type = particle\n");
  OpenBundle ob(forge_bundle_build(&fb));
  const Bundle* list[1] = {&ob.b};
  EffectLibrary* lib = fxlib_load_boot(boot.data(), boot.size(), list, 1);
  std::vector<std::string> names;
  for (int i = 0; i < count; i++) names.push_back(numbered("fx", i) + ".edf");
  for (auto _ : state) {
    int found = 0;
    for (int i = 0; i < count; i++) found += fxlib_find(lib, names[i].c_str()) == i;
    if (found != count) state.SkipWithError("an effect was not found");
  }
  state.SetItemsProcessed(state.iterations() * count);
  fxlib_free(lib);
}
BENCHMARK(BM_LookupEveryEffect)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);

// A world bundle of `count` items (a quarter of them one-part models, the rest textures) and
// 4,000 models spawned by name into a fresh instance table.
void BM_SpawnModels(benchmark::State& state) {
  int count = (int)state.range(0);
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  ForgePs2Submesh tri{};
  for (int k = 0; k < 3; k++) {
    ForgePs2Vertex v{};
    v.pos[0] = (float)(k & 1);
    v.pos[1] = (float)(k >> 1);
    v.fourth = k == 2 ? 1.0f : 0.0f;
    tri.vertices.push_back(v);
  }
  ForgeBytes header, bulk;
  forge_shape_ps2(0, {tri}, &header, &bulk);
  int models = count / 4;
  for (int i = 0; i < count; i++) {
    if (i % 4 == 3) forge_bundle_add(&fb, numbered("Model", i / 4) + "|body", 0, header, bulk);
    else forge_bundle_add(&fb, numbered("Texture", i), 1, ForgeBytes(16, 0), ForgeBytes(16, 0));
  }
  OpenBundle ob(forge_bundle_build(&fb));
  ModelNameIndex index{};
  model_name_index_build(&index, &ob.b);
  std::vector<std::string> names;
  for (int i = 0; i < 4000; i++) names.push_back(numbered("model", (i * 7919) % models));
  Mat4 at;
  mat4_from_z_rotation(&at, 0, 0, 0, 0);
  for (auto _ : state) {
    InstanceTable table{};
    int found = 0;
    for (const std::string& n : names) found += instance_spawn_model(&index, &table, n.c_str(), &at, nullptr) >= 0;
    if (found != (int)names.size()) state.SkipWithError("a model was not found");
    instance_table_free(&table);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)names.size());
  model_name_index_free(&index);
}
BENCHMARK(BM_SpawnModels)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

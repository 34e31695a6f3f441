// Opening a large bundle and looking up every item by its name.
#include "data/bundle.h"
#include "tests/forge/forge_bundle.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const uint8_t ITEM_TYPES[] = {BUNDLE_RAW, BUNDLE_TEXTURE, BUNDLE_MATERIAL, BUNDLE_CLIP};

std::string item_name(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "Props_Item_%05d", i);
  return name;
}

// `count` items of mixed types with small texture-like headers and bulk parts.
ForgeBytes large_bundle(int count, int big_endian) {
  ForgeBundle fb;
  forge_bundle_init(&fb, big_endian);
  for (int i = 0; i < count; i++) {
    ForgeBytes header;
    forge_put_u32(&header, 64, big_endian);
    forge_put_u32(&header, 64, big_endian);
    for (int k = 0; k < 4; k++) forge_put_u16(&header, (uint16_t)k, big_endian);
    forge_bundle_add(&fb, item_name(i), ITEM_TYPES[i % 4], header, ForgeBytes(64, (uint8_t)i));
  }
  return forge_bundle_build(&fb);
}

void open_bundle(Bundle* b, const ForgeBytes& file) {
  uint8_t* buf = forge_bundle_malloc(file);
  if (bundle_open(b, buf, (uint32_t)file.size()) != 0) {
    std::free(buf);
    std::abort();
  }
}

void BM_BundleOpen(benchmark::State& state) {
  ForgeBytes file = large_bundle((int)state.range(0), (int)state.range(1));
  for (auto _ : state) {
    Bundle b;
    open_bundle(&b, file);  // includes copying the file into a fresh buffer
    benchmark::DoNotOptimize(b.items);
    bundle_close(&b);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * (int64_t)file.size());
}
BENCHMARK(BM_BundleOpen)->ArgsProduct({{1000, 4000, 16000}, {0, 1}})->Unit(benchmark::kMicrosecond);

// Every item by name: the text to its string index (bundle_find_name), then the item of that
// name and type (bundle_find_item).
void BM_LookupEveryItemByName(benchmark::State& state) {
  int count = (int)state.range(0);
  ForgeBytes file = large_bundle(count, 0);
  Bundle b;
  open_bundle(&b, file);
  std::vector<std::string> names;
  for (int i = 0; i < count; i++) names.push_back(item_name(i));
  for (auto _ : state) {
    int found = 0;
    for (int i = 0; i < count; i++) {
      int32_t index = bundle_find_name(&b, names[i].c_str());
      found += bundle_find_item(&b, (uint32_t)index, ITEM_TYPES[i % 4]) != nullptr;
    }
    if (found != count) state.SkipWithError("an item was not found");
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * count);
  bundle_close(&b);
}
BENCHMARK(BM_LookupEveryItemByName)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Shape decode speed in vertices per second: a PS2 static shape (strips with normals, colours
// and texture coordinates) and a Wii static shape (interleaved vertices, one strip command).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "data/bundle.h"
#include "data/shape.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_shape.h"

namespace {

const int SUBMESHES = 16, VERTICES = 4096;

// Packs the forged header and bulk into a one-item bundle and times the decoding of that item.
// big_endian reaches the bundle alone here, so the caller must have forged the shape data in the
// matching format: 0 for the PS2 shape, 1 for the Wii one.
void run(benchmark::State& state, int big_endian, const ForgeBytes& header, const ForgeBytes& bulk) {
  ForgeBundle fb;
  forge_bundle_init(&fb, big_endian);
  forge_bundle_add(&fb, "Shape", 0, header, bulk);
  ForgeBytes file = forge_bundle_build(&fb);
  uint8_t* buf = forge_bundle_malloc(file);
  Bundle b{};
  // After a failed open the buffer is still freed by hand; after a successful one no free follows,
  // and bundle_close at the end does the release.
  if (bundle_open(&b, buf, (uint32_t)file.size()) != 0) {
    std::free(buf);
    state.SkipWithError("fixture did not open");
    return;
  }
  for (auto _ : state) {
    // The list starts empty in every iteration, so building the meshes and freeing them again both
    // count as decode time.
    ShapeMeshList list{};
    shape_decode(&b.items[0], &list);
    // A decode that lost submeshes would do less work and report too high a speed, so the run is
    // given up. The break skips the free below, hence the one before it.
    if (list.mesh_count != SUBMESHES) {
      state.SkipWithError("decode dropped submeshes");
      mesh_list_free(&list);
      break;
    }
    benchmark::DoNotOptimize(list.meshes);
    mesh_list_free(&list);
  }
  // One iteration decodes 16 * 4096 = 65,536 vertices; 1,000 iterations in 2 seconds would read as
  // about 32.8 million per second.
  state.counters["vertices/s"] = benchmark::Counter((double)SUBMESHES * VERTICES * state.iterations(),
                                                    benchmark::Counter::kIsRate);
  bundle_close(&b);
}

void BM_Ps2StaticShape(benchmark::State& state) {
  std::vector<ForgePs2Submesh> subs(SUBMESHES);
  for (int k = 0; k < SUBMESHES; k++) {
    subs[k].material = (uint16_t)k;
    subs[k].stream_flags = FORGE_PS2_NORMALS | FORGE_PS2_COLORS | FORGE_PS2_TEXCOORDS;
    for (int i = 0; i < VERTICES; i++) {
      ForgePs2Vertex v{};
      // The fourth component is 0 for the first two vertices of every 16 and 1 for the other 14:
      // vertices 0 and 1 get 0, 2 to 15 get 1, 16 and 17 get 0 again.
      v.pos[0] = (float)i, v.pos[1] = (float)k, v.fourth = i % 16 < 2 ? 0.0f : 1.0f;
      v.normal[2] = 127, v.color[0] = 100, v.uv[0] = (int16_t)i;
      subs[k].vertices.push_back(v);
    }
  }
  ForgeBytes h, b;
  forge_shape_ps2(0, subs, &h, &b);
  run(state, 0, h, b);
}

void BM_WiiStaticShape(benchmark::State& state) {
  std::vector<ForgeWiiSubmesh> subs(SUBMESHES);
  for (int k = 0; k < SUBMESHES; k++) {
    ForgeWiiSubmesh& s = subs[k];
    s.material = (uint16_t)k;
    s.attributes = FORGE_WII_NORMAL | FORGE_WII_COLOR;
    s.texture = 1;
    s.indices_per_vertex = 3;
    std::vector<uint16_t> strip;
    for (int i = 0; i < VERTICES; i++) {
      ForgeWiiVertex v{};
      v.pos[0] = (float)i, v.normal[2] = 1.0f, v.color[0] = 200, v.uv[0] = i * 0.01f;
      s.vertices.push_back(v);
      // Indices run in vertex order up to 4095, which fits 16 bits. The whole submesh is one
      // strip, so 4096 vertices make 4094 triangles.
      strip.push_back((uint16_t)i);
    }
    forge_gx_command(&s.display_list, FORGE_GX_STRIP, strip, 0, 3);
    forge_put_u8(&s.display_list, 0);
  }
  ForgeBytes h, b;
  forge_shape_wii(0, subs, &h, &b);
  run(state, 1, h, b);
}

}  // namespace

BENCHMARK(BM_Ps2StaticShape)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WiiStaticShape)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

// The HUD's per-frame cost: one update and the draw list of four player views with a running
// clock, a challenge panel, a banner and score popups, in a 16:9 window; and the wrapping of a
// long text into lines.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "data/bundle.h"
#include "gui/gui_text.h"
#include "hud/hud.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_hud.h"

namespace {

// Opens two forged GUI bundles and times two jobs on them: a whole frame for four views, and the
// wrapping of one text. Each benchmark checks ok before it creates a HUD and skips with an error
// if a bundle failed. The HUDs are given pointers to the bundles, so they are destroyed before the
// Bundles object leaves scope.
struct Bundles {
  Bundle world{};
  Bundle common{};
  bool ok;
  Bundles() {
    // If the first open fails the second is not tried, and common stays zeroed.
    ok = forge_bundle_open(&world, forge_hud_world_gui_bundle()) == 0 &&
         forge_bundle_open(&common, forge_hud_common_gui_bundle()) == 0;
  }
  ~Bundles() {
    bundle_close(&world);
    bundle_close(&common);
  }
};

void BM_HudFrameFourViews(benchmark::State& state) {
  Bundles b;
  if (!b.ok) {
    state.SkipWithError("fixture did not open");
    return;
  }
  gui_set_widescreen_from_aspect(16.0f / 9.0f);
  HudRecord* huds[4];
  for (int v = 0; v < 4; v++) {
    HudConfig c{v, 4, HUD_KIND_CAMPAIGN, 0, nullptr};
    huds[v] = hud_create(&b.world, &b.common, &c);
    hud_set_values(huds[v], 150, 200, 50, 100, 123456, 3, -1);
  }
  ChallengeHudInfo info{0, "Smash", "ChallengeIcon", 1, 0, 0, 10};
  hud_set_challenge(huds[0], &info);
  hud_set_challenge_progress(huds[0], 4, 10);
  hud_set_clock(huds[0], 1, 300);
  std::vector<GuiDrawItem> items(8192);
  const float origin[3] = {300, 300, 0};
  int frame = 0;
  size_t drawn = 0;
  for (auto _ : state) {
    // At 60 frames a second this is three popups a second and a banner every two seconds; both
    // also fire on frame 0.
    if (frame % 20 == 0) hud_add_score_popup(huds[0], 250, origin, 1, 0);
    if (frame % 120 == 0) hud_show_banner(huds[0], "Challenge_Met", nullptr, nullptr, 1, 0.35f, nullptr);
    int n = 0;
    for (int v : {1, 2, 3, 0}) {
      // The score rises by one each frame, so its text differs from frame to frame.
      hud_set_values(huds[v], -1, -1, -1, -1, 123456 + frame, -1, -1);
      hud_update(huds[v], 1.0f / 60);
      // The four views share one buffer: n is both the offset of the next view's items and the
      // amount taken off the remaining room.
      n += hud_build_draw_list(huds[v], items.data() + n, (int)items.size() - n);
    }
    drawn += (size_t)n;
    frame++;
  }
  state.counters["items"] = benchmark::Counter((double)drawn, benchmark::Counter::kAvgIterations);
  for (HudRecord* h : huds) hud_destroy(h);
  // The aspect call names no HUD, so destroying them does not undo it; 0 replaces the 16:9 set at
  // the start.
  gui_set_widescreen_from_aspect(0);
}
BENCHMARK(BM_HudFrameFourViews);

void BM_WrapLongText(benchmark::State& state) {
  Bundles b;
  if (!b.ok) {
    state.SkipWithError("fixture did not open");
    return;
  }
  HudConfig c{0, 1, HUD_KIND_CAMPAIGN, 0, nullptr};
  HudRecord* hud = hud_create(&b.world, &b.common, &c);
  // The font is borrowed from the HUD, which therefore has to outlive the loop.
  const GuiFont* font = hud->popup_font;
  // The sentence has 59 characters, so four copies make 236, still under 240, and a fifth brings
  // the text to 295.
  std::string text;
  while (text.size() < 240) text += "Wreck every tower on the block before the clock runs out - ";
  GuiTextLine lines[GUI_MAX_TEXT_LINES];
  for (auto _ : state) {
    int n = gui_wrap_text(&hud->ctx, font, text.c_str(), 1, 0, 300, lines);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
  hud_destroy(hud);
}
BENCHMARK(BM_WrapLongText);

}  // namespace

BENCHMARK_MAIN();

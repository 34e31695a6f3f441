// The HUD tests' bundles: the world GUI bundle of the forge (screens, fonts, texts, the head of
// "Bruntle") and the common GUI bundle (a challenge icon), opened for one test.
#pragma once
#include "gui/gui_records.h"
#include "gui/gui_tree.h"
#include "hud/hud.h"
#include "tests/forge/forge_hud.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

struct HudBundles {
  Bundle world{};
  Bundle common{};
  HudBundles() {
    EXPECT_EQ(forge_bundle_open(&world, forge_hud_world_gui_bundle()), 0);
    EXPECT_EQ(forge_bundle_open(&common, forge_hud_common_gui_bundle()), 0);
  }
  ~HudBundles() {
    bundle_close(&world);
    bundle_close(&common);
  }
};

struct HudDeleter {
  void operator()(HudRecord* hud) const { hud_destroy(hud); }
};
typedef std::unique_ptr<HudRecord, HudDeleter> HudPtr;

inline HudPtr make_hud(HudBundles& b, int view = 0, int views = 1, int kind = HUD_KIND_CAMPAIGN, int blocks = 0,
                       const char* monster = nullptr) {
  HudConfig c{view, views, kind, blocks, monster};
  return HudPtr(hud_create(&b.world, &b.common, &c));
}

// The queued interface sounds, taken: a sound's name, with "-" in front when it is stopped.
inline std::vector<std::string> hud_take_sounds(HudRecord* hud) {
  UiSoundEvent e[UI_SOUND_EVENT_MAX];
  const int n = ui_take_sound_events(hud, e, UI_SOUND_EVENT_MAX);
  std::vector<std::string> out;
  for (int i = 0; i < n; i++) out.push_back(std::string(e[i].value ? "-" : "") + e[i].name);
  return out;
}

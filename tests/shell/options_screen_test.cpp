// The options screen: the sliders' and rumble's events, back and accept, the language row, the
// graphics page built into the document with its defaults and choices, and the pair chooser of
// the self-running mode.
#include "shell/options_screen.h"
#include "shell/shell_draw.h"

#include "tests/shell/screen_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

int reachable(const GuiNode* n) {
  int count = 0;
  for (; n; n = n->next_sibling) count += 1 + reachable(n->first_child);
  return count;
}

struct OptionsScreen : ::testing::Test {
  ScreenShell sh{{"Bruntle"}, {"Chicago"}};
  ShellOptions& o = sh.s->options;

  void SetUp() override {
    sh.s->view.sfx_volume = 0.375f;   // slider 50
    sh.s->view.music_volume = 0.75f;  // slider 100
    sh.s->view.rumble = 0;
    GraphicsSnapshot d{0, 1, 2, 4, 1, 0, 1, 1};
    shell_set_display(sh.s, &d);
    sh.s->current_screen = SHELL_SCREEN_MAIN_MENU;
    shell_goto_screen(sh.s, SHELL_SCREEN_OPTIONS);
    sh.take();
  }
  void press(int button, int argument = 0) { shell_press(sh.s, button, argument, 0); }
  void hold(uint32_t mask, int ticks) {
    shell_set_held(sh.s, 0.0f, mask);
    for (int i = 0; i < ticks; i++) shell_tick(sh.s, 1.0f / 60.0f + 1e-5f);
    shell_set_held(sh.s, 0.0f, 0);
  }
  // The queued events in order: a sound by its name, any other as "kind:value:amount".
  std::string requests() {
    std::string out;
    char buf[64];
    for (const ShellEvent& e : sh.take()) {
      if (e.kind == SHELL_EV_SOUND) std::snprintf(buf, sizeof buf, "%s ", e.name);
      else std::snprintf(buf, sizeof buf, "%d:%d:%.4g ", e.kind, e.value, (double)e.amount);
      out += buf;
    }
    return out;
  }
};

TEST_F(OptionsScreen, LoadsTheVisitAndBuildsTheLanguageRow) {
  EXPECT_EQ(o.sound->slider_value, 50.0f);
  EXPECT_EQ(o.music->slider_value, 100.0f);
  EXPECT_EQ(o.rumble->list_selection, 1);  // OFF
  ASSERT_TRUE(o.language);
  EXPECT_STREQ(o.language_title->text, "Language:");
  EXPECT_EQ(o.language->y, o.rumble->y + 40.0f);
  const char* entries[5] = {"EN", "FR", "DE", "IT", "ES"};
  int i = 0;
  for (GuiNode* e = o.language->first_child; e; e = e->next_sibling, i++) {
    ASSERT_LT(i, 5);
    EXPECT_STREQ(e->text, entries[i]);
    EXPECT_EQ(e->text_scale, 0.6f);
  }
  EXPECT_EQ(i, 5);
  EXPECT_EQ(o.language->list_selection, 0);  // settings language 1
  EXPECT_EQ(o.language->list_spacing, 18.0f);
  EXPECT_FLOAT_EQ(o.language->selected_scale, 1.15f);
  EXPECT_EQ(o.rect->height, 200.0f + 40.0f);  // the mark-up's panel and the added row
}

TEST_F(OptionsScreen, SlidersFollowTheHeldDirection) {
  // Music: one step per 1/60 s and an event every tick while it moves.
  press(SHELL_BUTTON_DOWN);
  EXPECT_EQ(o.row, 1);
  sh.take();
  hold(4, 3);
  EXPECT_EQ(o.music->slider_value, 97.0f);
  EXPECT_EQ(requests(), "2:0:0.7425 2:0:0.735 2:0:0.7275 ");
  // Sound: nothing until the slider stops, then one volume event and a click.
  press(SHELL_BUTTON_UP);
  sh.take();
  hold(8, 4);
  EXPECT_EQ(o.sound->slider_value, 54.0f);
  EXPECT_EQ(requests(), "");
  shell_tick(sh.s, 1.0f / 60.0f);
  EXPECT_EQ(requests(), "3:0:0.405 Click ");
  // The stick moves it as the held bits do.
  shell_set_held(sh.s, -0.5f, 0);
  shell_tick(sh.s, 1.0f / 60.0f + 1e-5f);
  EXPECT_EQ(o.sound->slider_value, 53.0f);
}

TEST_F(OptionsScreen, RumbleOnPulsesAndBackRestoresTheVisit) {
  press(SHELL_BUTTON_DOWN);
  press(SHELL_BUTTON_DOWN);
  sh.take();
  press(SHELL_BUTTON_LEFT);  // OFF -> ON: felt at once
  EXPECT_EQ(requests(), "4:1:0 5:250:0 Rollover ");
  press(SHELL_BUTTON_RIGHT);  // ON -> OFF: nothing until accept
  EXPECT_EQ(requests(), "Rollover ");
  o.music->slider_value = 20.0f;
  press(SHELL_BUTTON_BACK);
  EXPECT_EQ(requests(), "Cancel 3:0:0.375 2:0:0.75 4:0:0 ");
  EXPECT_EQ(o.leaving, 1);
  press(SHELL_BUTTON_ACCEPT);  // ignored while leaving
  EXPECT_EQ(requests(), "");
  shell_tick(sh.s, 0.01f);
  EXPECT_EQ(sh.s->current_screen, SHELL_SCREEN_MAIN_MENU);
  EXPECT_EQ(o.leaving, 0);
}

TEST_F(OptionsScreen, AcceptStoresTheValuesAndAsksForTheLanguage) {
  press(SHELL_BUTTON_UP);  // from the first row to the language row
  EXPECT_EQ(o.row, 3);
  press(SHELL_BUTTON_RIGHT);  // "FR"
  press(SHELL_BUTTON_UP);     // rumble
  press(SHELL_BUTTON_LEFT);   // ON
  sh.take();
  press(SHELL_BUTTON_ACCEPT);
  EXPECT_EQ(requests(), "Click 6:1:0 20:2:0 ");
  EXPECT_EQ(sh.s->view.rumble, 1);
  EXPECT_EQ(sh.s->view.needs_save, 1);
  EXPECT_FLOAT_EQ(sh.s->view.sfx_volume, 0.375f);
  // With the memory-card dialog busy the screen waits; then it leaves for the main menu.
  sh.s->card.mode = CARD_DIALOG_MESSAGE;
  shell_tick(sh.s, 0.01f);
  EXPECT_EQ(sh.s->current_screen, SHELL_SCREEN_OPTIONS);
  sh.s->card.mode = CARD_DIALOG_CLOSED;
  shell_tick(sh.s, 0.01f);
  EXPECT_EQ(sh.s->current_screen, SHELL_SCREEN_MAIN_MENU);
}

TEST_F(OptionsScreen, GraphicsPageRowsChoicesAndDefaults) {
  ASSERT_TRUE(o.graphics_group);
  // Built without spending nodes on copies that nothing reaches ("listboxes" is copied alone).
  GuiDocument* doc = sh.s->screens[SHELL_SCREEN_OPTIONS];
  EXPECT_EQ(reachable(doc->root), doc->node_count);
  ASSERT_TRUE(o.nb_graphics);
  EXPECT_EQ(o.button_sizer->first_child, o.nb_graphics);
  const float rect_w = o.rect->width;
  press(SHELL_BUTTON_EXTRA, 1);
  EXPECT_EQ(requests(), "Click ");
  EXPECT_EQ(o.graphics_page, 1);
  EXPECT_EQ(o.graphics_group->visible, 1);
  EXPECT_EQ(o.group->visible, 0);
  EXPECT_STREQ(o.title->text, "GRAPHICS");
  EXPECT_STREQ(o.nb_graphics->text, "Defaults");
  EXPECT_EQ(o.rect->width, rect_w + 60.0f);
  EXPECT_EQ(o.line->line_x1, 420.0f);

  // Each row shows the display's value, its entries in the row's order.
  const int expect_selection[7] = {1, 1, 1, 2, 0, 1, 0};
  for (int i = 0; i < 7; i++) {
    GuiNode* list = o.graphics_lists[i];
    ASSERT_TRUE(list) << i;
    EXPECT_EQ(list->list_selection, expect_selection[i]) << i;
    int n = 0;
    for (GuiNode* e = list->first_child; e; e = e->next_sibling, n++) EXPECT_STREQ(e->text, GRAPHICS_ROWS[i].entries[n]);
    EXPECT_EQ(n, GRAPHICS_ROWS[i].count);
    EXPECT_EQ(list->y, 30.0f * (float)i + 80.0f);
    EXPECT_STREQ(o.graphics_titles[i]->text, GRAPHICS_ROWS[i].title);
  }
  EXPECT_EQ(o.graphics_lists[1]->first_child->next_sibling->x, 52.0f);

  press(SHELL_BUTTON_UP);  // from row 0 to row 6
  EXPECT_EQ(o.graphics_row, 6);
  press(SHELL_BUTTON_DOWN);
  press(SHELL_BUTTON_DOWN);
  press(SHELL_BUTTON_DOWN);  // MSAA
  sh.take();
  press(SHELL_BUTTON_RIGHT);
  EXPECT_EQ(requests(), "19:0:0 Rollover ");
  EXPECT_EQ(sh.s->graphics_choices.msaa, 4);

  press(SHELL_BUTTON_EXTRA, 0);  // defaults, applied without writing the file
  EXPECT_EQ(requests(), "Click 19:0:0 ");
  const GraphicsSnapshot* g = shell_graphics_options(sh.s);
  EXPECT_EQ(g->ambient_occlusion, 0);
  EXPECT_EQ(g->smaa, 0);
  EXPECT_EQ(g->msaa, 0);
  EXPECT_EQ(g->anisotropy, 1);
  EXPECT_EQ(g->mipmaps, 0);
  EXPECT_EQ(g->fullscreen, 0);
  EXPECT_EQ(g->vsync, 1);
  EXPECT_EQ(o.graphics_page, 1);

  press(SHELL_BUTTON_BACK);  // back to the choices the page opened with
  EXPECT_EQ(requests(), "Cancel 19:0:0 ");
  EXPECT_EQ(g->smaa, 1);
  EXPECT_EQ(g->mipmaps, 1);
  EXPECT_EQ(o.graphics_page, 0);
  EXPECT_EQ(o.rect->width, rect_w);
  EXPECT_STREQ(o.title->text, "OPTIONS");

  press(SHELL_BUTTON_EXTRA, 1);
  press(SHELL_BUTTON_LEFT);  // ambient occlusion on
  sh.take();
  press(SHELL_BUTTON_ACCEPT);  // applied and written
  EXPECT_EQ(requests(), "Click 19:1:0 ");
  EXPECT_EQ(g->ambient_occlusion, 1);
  EXPECT_EQ(o.graphics_page, 0);
}

// The page's line fades in and out with the panel it stands in, as the page's texts do: in the
// drawn list its alpha is the page's at every frame of the fade.
TEST_F(OptionsScreen, TheLineFadesWithThePanel) {
  GuiNode* root = sh.s->screens[SHELL_SCREEN_OPTIONS]->root;
  // The alpha of the untextured item from (x0, y0) to x1 (the panel's background from (120, 100)
  // to 520, the line from (140, 132.5) to 500), -1 when there is none.
  auto alpha = [&](float x0, float y0, float x1) {
    std::vector<GuiDrawItem> items(4096);
    const int n = gui_build_draw_items(sh.s, items.data(), 4096);
    for (int i = 0; i < n; i++) {
      const GuiDrawItem& it = items[(size_t)i];
      if (!it.bundle && it.texture == 0 && std::fabs(it.x0 - x0) < 0.01f && std::fabs(it.y0 - y0) < 0.01f &&
          std::fabs(it.x1 - x1) < 0.01f)
        return it.a;
    }
    return -1.0f;
  };
  struct Step {
    const char* what;
    int back;   // back is pressed before the ticks
    int ticks;  // of 0.1 s
    float page;
  };
  const Step steps[] = {
      {"fading in, 0.1 s", 0, 1, 0.2f}, {"fading in, 0.2 s", 0, 1, 0.4f}, {"in", 0, 3, 1.0f},
      {"leaving", 1, 1, 1.0f},          {"fading out, 0.1 s", 0, 1, 0.8f}, {"fading out, 0.4 s", 0, 3, 0.2f},
  };
  for (const Step& st : steps) {
    if (st.back) press(SHELL_BUTTON_BACK);
    for (int i = 0; i < st.ticks; i++) shell_tick(sh.s, 0.1f);
    ASSERT_NEAR(root->alpha, st.page, 1e-5) << st.what;
    EXPECT_NEAR(alpha(120, 100, 520), st.page, 1e-5) << st.what;
    EXPECT_NEAR(alpha(140, 132.5f, 500), st.page, 1e-5) << st.what;
  }
}

TEST(MonsterPairChooser, RunsThroughThePairs) {
  shell_monster_pair_reset();
  const int expect[15][2] = {{0, 2}, {1, 3}, {0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3},
                             {1, 0}, {2, 0}, {3, 0}, {2, 1}, {3, 1}, {3, 2}, {0, 1}};
  for (int i = 0; i < 15; i++) {
    int32_t pair[2];
    shell_next_monster_pair(4, pair);
    EXPECT_EQ(pair[0], expect[i][0]) << i;
    EXPECT_EQ(pair[1], expect[i][1]) << i;
  }
  shell_monster_pair_reset();
}

}  // namespace

// GUI documents, fonts and string tables of a bundle: every screen item loaded in both toolkit
// variants (its widgets resolving textures, fonts and text keys through the same bundle), every
// ".fdf" item loaded as a font, and every string looked up in each language.
#include "data/bundle.h"
#include "fuzz/fuzz_bundle.h"
#include "gui/gui_markup.h"
#include "gui/gui_resources.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bundle b;
  if (!fuzz_open_bundle(&b, data, size)) return 0;
  std::unique_ptr<GuiContext> ctx(new GuiContext());
  std::unique_ptr<GuiGameContext> game(new GuiGameContext());
  ctx->bundles[0] = &b;
  ctx->bundle_count = 1;
  game->bundles[0] = &b;
  game->bundle_count = 1;
  for (uint32_t i = 0; i < b.item_count && i < 32; i++) {
    const BundleItem* item = &b.items[i];
    const char* name = bundle_string(&b, item->name);
    if (item->type == BUNDLE_GUI_SCREEN) {
      gui_free_document(gui_load_document(ctx.get(), &b, name, 4));
      gui_free_document(gui_load_document(game.get(), &b, name));
    } else if (item->type == BUNDLE_RAW) {
      size_t n = strlen(name);
      if (n > 4 && !strcasecmp(name + n - 4, ".fdf")) {
        std::string font(name, n - 4);
        gui_load_font(ctx.get(), font.c_str());
        gui_load_font(game.get(), font.c_str());
      }
    }
  }
  for (int language = 0; language < 9; language++) {
    ctx->language = language;
    for (uint32_t i = 0; i < b.string_count && i < 32; i++) gui_lookup_string(ctx.get(), bundle_string(&b, i));
  }
  bundle_close(&b);
  return 0;
}

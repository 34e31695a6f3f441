// Damaged fonts, string tables and mark-up documents: every truncation and a set of
// corruptions of each fixture either fail or load without reading outside the entry. Each
// entry is moved into a heap block of its exact size, so the sanitizers see any overread.
#include "gui/gui_markup.h"
#include "gui/gui_resources.h"
#include "tests/forge/forge_gui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

// Opens a bundle of a texture and the entry under test, then gives the entry a private
// buffer of exactly its length.
struct Isolated {
  Bundle b{};
  uint8_t* entry = nullptr;
  int ok = 0;
  Isolated(const std::string& name, uint8_t type, const ForgeBytes& bytes, int big_endian) {
    ForgeBundle fb;
    forge_bundle_init(&fb, big_endian);
    forge_gui_add_texture(&fb, "Glyphs", 64, 64, 32, 0);
    size_t index = forge_bundle_add(&fb, name, type, bytes);
    if (forge_bundle_open(&b, forge_bundle_build(&fb)) != 0) return;
    BundleItem* item = &b.items[index];
    if (item->header_data) {
      entry = (uint8_t*)std::malloc(item->header_length);
      std::memcpy(entry, item->header_data, item->header_length);
      item->header_data = entry;
    }
    ok = 1;
  }
  ~Isolated() {
    bundle_close(&b);
    std::free(entry);
  }
};

ForgeBytes font_fixture() {
  ForgeFont f;
  f.texture_path = "a\\b\\Glyphs.tga";
  f.rows = 2;
  f.skipped = ForgeBytes(8, 1);
  f.aliases = {'x', 'a', 0x82, 0x41, 'y'};
  for (uint8_t c : {(uint8_t)'a', (uint8_t)'B', (uint8_t)0x82, (uint8_t)'1'})
    f.glyphs.push_back(ForgeGlyph{0, 1, 0, 1, 1, 8, 1, -1, c});
  return forge_gui_font(f);
}

ForgeBytes strings_fixture(int big_endian) {
  std::vector<std::vector<std::string>> values(9, std::vector<std::string>{"one", "two", "three"});
  return forge_gui_string_table({"K1", "K2", "K3"}, values, big_endian);
}

const char* DOCUMENT =
    "<?xml?><o n=\"Root\"><p>1 2 3</p><t n=\"T\" q=\"1\"><v>a &amp; b</v><g c=\"2\" j=\"l\">F</g>"
    "<c highlight=\"1\">0xFF00FF00</c></t><zz><q n=\"Q\"/></zz><e n=\"E\" edf=\"x\"/>"
    "<l><ep>3 1 2 3 4 5 6 7 8 9</ep></l><sh>1 2 3 4</sh></o>";

void run_font(Bundle* b) {
  std::unique_ptr<GuiContext> ctx(new GuiContext());
  ctx->bundles[0] = b;
  ctx->bundle_count = 1;
  GuiFont* f = gui_load_font(ctx.get(), "F");
  if (f) {
    EXPECT_EQ(f->loaded, 1);
  }
}

void run_strings(Bundle* b) {
  std::unique_ptr<GuiGameContext> ctx(new GuiGameContext());
  ctx->bundles[0] = b;
  ctx->bundle_count = 1;
  for (int lang = 0; lang < 10; lang++) {
    ctx->language = lang;
    for (const char* key : {"K1", "K2", "K3", "Absent"}) {
      const char* s = gui_lookup_string(ctx.get(), key);
      if (s) {
        EXPECT_LT(std::strlen(s), 64u);
      }
    }
  }
}

void run_document(Bundle* b) {
  std::unique_ptr<GuiContext> ctx(new GuiContext());
  ctx->bundles[0] = b;
  ctx->bundle_count = 1;
  gui_free_document(gui_load_document(ctx.get(), b, "D.ifc", 0));
  std::unique_ptr<GuiGameContext> game(new GuiGameContext());
  game->bundles[0] = b;
  game->bundle_count = 1;
  gui_free_document(gui_load_document(game.get(), b, "D.ifc"));
}

struct Reader {
  const char* what;
  std::string name;
  uint8_t type;
  ForgeBytes bytes;
  int big_endian;
  std::function<void(Bundle*)> run;
  std::vector<uint8_t> stamps;  // byte values written over each position
};

void exercise(const Reader& r, const ForgeBytes& bytes) {
  Isolated iso(r.name, r.type, bytes, r.big_endian);
  if (iso.ok) r.run(&iso.b);
}

}  // namespace

TEST(GuiCorrupt, TruncatedAndDamagedEntries) {
  std::string doc = DOCUMENT;
  const Reader readers[] = {
      {"font", "F.fdf", 2, font_fixture(), 0, run_font, {0xFF, 0x80, 0x00}},
      {"strings", "S", 23, strings_fixture(0), 0, run_strings, {0xFF, 0x54, 0x00}},
      {"strings-be", "S", 23, strings_fixture(1), 1, run_strings, {0xFF, 0x54, 0x00}},
      {"document", "D.ifc", 24, ForgeBytes(doc.begin(), doc.end()), 0, run_document,
       {'<', '>', '"', '/', '=', 0, ' '}},
  };
  for (const Reader& r : readers) {
    SCOPED_TRACE(r.what);
    exercise(r, r.bytes);  // intact
    for (size_t n = 0; n < r.bytes.size(); n++) exercise(r, ForgeBytes(r.bytes.begin(), r.bytes.begin() + n));
    for (size_t at = 0; at < r.bytes.size(); at++) {
      for (uint8_t stamp : r.stamps) {
        ForgeBytes damaged = r.bytes;
        damaged[at] = stamp;
        exercise(r, damaged);
      }
    }
  }
}

TEST(GuiCorrupt, OffsetsPointingAtTheEntryEnd) {
  // A key and a text that start inside the entry but run to its end without a NUL.
  ForgeBytes b = strings_fixture(0);
  size_t key_table = 84;
  uint32_t last = (uint32_t)b.size() - 3;
  forge_set_u32(&b, key_table, last, 0);
  b[b.size() - 1] = 'Z';
  Isolated iso("S", 23, b, 0);
  ASSERT_TRUE(iso.ok);
  run_strings(&iso.b);
  std::unique_ptr<GuiContext> ctx(new GuiContext());
  ctx->bundles[0] = &iso.b;
  ctx->bundle_count = 1;
  EXPECT_STREQ(gui_lookup_string(ctx.get(), "K2"), "two");
}

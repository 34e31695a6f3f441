// The layers of the product folders: an include may point down the table or within its own
// layer, never up. A lower layer reaches a higher one through a record of function pointers
// that the higher one fills.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Layer {
  const char* folder;
  int level;
};

// Longer folders first, so "render/fx" is found before "render" and "app/platform" before "app".
const Layer k_layers[] = {
    {"app/platform", 0}, {"render/fx", 3}, {"audio/movie", 2}, {"common", 0},  {"data", 1},
    {"model", 2},        {"audio", 2},     {"gui", 2},         {"render", 4},  {"world", 5},
    {"monster", 6},      {"building", 6},  {"street", 6},      {"military", 6}, {"hud", 7},
    {"shell", 7},        {"game", 8},      {"app", 9},
};

// The layer entry of a path from the repository root, or null outside the product folders.
const Layer* layer_of(const std::string& path) {
  for (const Layer& l : k_layers) {
    std::string f = l.folder;
    if (path.compare(0, f.size(), f) == 0 && path.size() > f.size() && path[f.size()] == '/') return &l;
  }
  return nullptr;
}

// The path of a line `#include "path"` (blanks allowed around the "#"), else "".
std::string quoted_include(const std::string& line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return "";
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || line[i] != '"') return "";
  size_t end = line.find('"', i + 1);
  return end == std::string::npos ? "" : line.substr(i + 1, end - i - 1);
}

// "file: included" for every include of the file that points up the table.
std::vector<std::string> upward_includes(const std::string& root, const std::string& file) {
  std::vector<std::string> found;
  const Layer* own = layer_of(file);
  if (!own) return found;
  std::ifstream in(root + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    std::string included = quoted_include(line);
    const Layer* target = layer_of(included);
    if (target && target->level > own->level) found.push_back(file + ": " + included);
  }
  return found;
}

TEST(Layering, FoldersFindTheirLayer) {
  struct Case {
    const char* path;
    const char* folder;  // null: not a product folder
  };
  const Case cases[] = {
      {"app/platform/platform.h", "app/platform"}, {"app/main_loop.cpp", "app"},
      {"render/fx/effect_manager.h", "render/fx"}, {"render/renderer.h", "render"},
      {"audio/movie/mpeg2.h", "audio/movie"},      {"world/world.h", "world"},
      {"game/world_step.h", "game"},
      {"tests/forge/forge_io.h", nullptr},         {"stb_image.h", nullptr},
      {"rendering/x.h", nullptr},
  };
  for (const Case& c : cases) {
    const Layer* l = layer_of(c.path);
    if (!c.folder) {
      EXPECT_EQ(l, nullptr) << c.path;
    } else {
      ASSERT_NE(l, nullptr) << c.path;
      EXPECT_STREQ(l->folder, c.folder) << c.path;
    }
  }
}

TEST(Layering, IncludeLinesAreRead) {
  EXPECT_EQ(quoted_include("#include \"world/world.h\""), "world/world.h");
  EXPECT_EQ(quoted_include("  #  include   \"app/x.h\"  // why"), "app/x.h");
  EXPECT_EQ(quoted_include("#include <vector>"), "");
  EXPECT_EQ(quoted_include("// #include \"app/x.h\""), "");
  EXPECT_EQ(quoted_include("#define include \"app/x.h\""), "");
}

TEST(Layering, NoIncludePointsUp) {
  namespace fs = std::filesystem;
  const std::string root = WRECKHOLD_SOURCE_DIR;
  std::vector<std::string> up;
  int files = 0;
  for (const fs::directory_entry& top : fs::directory_iterator(root)) {
    std::string name = top.path().filename().string();
    if (!top.is_directory() || !layer_of(name + "/")) continue;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(top.path())) {
      std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      std::string file = fs::relative(e.path(), root).generic_string();
      files++;
      for (const std::string& u : upward_includes(root, file)) up.push_back(u);
    }
  }
  EXPECT_GT(files, 100);
  std::string list;
  for (const std::string& u : up) list += "\n  " + u;
  EXPECT_TRUE(up.empty()) << "includes that point up the layer table (" << up.size() << "):" << list;
}

}  // namespace

#include "world/world_files.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <string>

#include "data/archive.h"
#include "tests/forge/forge_city.h"

namespace {

const char* text_of(PropertySet s, const char* key) {
  const char* t = props_find_string(s, key);
  return t ? t : "(none)";
}

// An archive in a temporary folder, closed and removed at the end of the test.
struct TestArchive : ForgeTempArchive {
  TestArchive(const std::vector<ForgeArchiveFile>& files, const std::vector<ForgeArchiveFile>& loose = {})
      : ForgeTempArchive(files, loose) {
    EXPECT_EQ(0, result);
  }
};

std::vector<ForgeArchiveFile> sample_files() {
  std::vector<ForgeArchiveFile> files;
  forge_sample_city(&files);
  return files;
}

std::vector<ForgeArchiveFile> sample_loose() {
  std::vector<ForgeArchiveFile> loose;
  forge_sample_city_bdg(&loose);
  return loose;
}

// A city "Town" whose "Town_Props" WorldData is filled by `fill`, with extra files.
std::vector<ForgeArchiveFile> town(void (*fill)(ForgeProps*, int world), const std::vector<ForgeArchiveFile>& extra = {}) {
  std::vector<ForgeArchiveFile> files = {{"Town.bdp", forge_world_bundle({"Road"}, {})}};
  ForgeProps fp;
  int world = forge_props_add_set(&fp, "WorldData");
  if (fill) fill(&fp, world);
  files.push_back({"Town_Props.bdp", forge_props_file(fp)});
  for (const ForgeArchiveFile& f : extra) files.push_back(f);
  return files;
}

ForgeArchiveFile one_set_file(const char* file, const char* set, const char* key, const char* value) {
  ForgeProps fp;
  int s = forge_props_add_set(&fp, set);
  forge_props_string(&fp, s, key, value);
  return {file, forge_props_file(fp)};
}

}  // namespace

TEST(WorldFiles, OpensSampleCityWithSearchListAndModelNames) {
  TestArchive ta(sample_files());
  WorldFiles* files = world_files_open(&ta.archive, "Chicago");
  ASSERT_NE(nullptr, files);
  EXPECT_STREQ("Chicago", files->city_name);
  EXPECT_NE(0u, files->world_data.offset);
  ASSERT_EQ(3, files->search_count);
  EXPECT_STREQ("Objects1_Props", files->search_list[0]);  // the object template book
  EXPECT_STREQ("Chicago_Props", files->search_list[1]);
  EXPECT_STREQ("Chicago_buildings", files->search_list[2]);
  EXPECT_EQ(1, files->crowd_pending);
  EXPECT_STREQ("Chicago", files->world_bundle.dump_label);

  // Model names: shape items only, the name before any "|" (a model's part).
  const Bundle* wb = &files->world_bundle;
  ASSERT_EQ(wb->item_count, files->models.count);
  int shapes = 0;
  for (uint32_t i = 0; i < wb->item_count; i++) {
    if (wb->items[i].type == BUNDLE_STATIC_SHAPE) {
      const std::string item = bundle_string(wb, wb->items[i].name);
      EXPECT_EQ(item.substr(0, item.find('|')), files->models.names[i]);
      shapes++;
    } else {
      EXPECT_STREQ("", files->models.names[i]);
    }
  }
  // Ground, crate, tower, sky, seven building models, six person parts, three items, five parade
  // models, eight vehicle models (two cars, their wreck, the fire truck, the boulder, the rocket
  // with its base and pipe), the boss tank, its bomb, the saucer and its dome, the units' tank,
  // soldier and bomber, the three rail models and the street objects' twelve: eight boxes and the
  // boxed nodes of the water tower, billboard and crane (one, one, two).
  EXPECT_EQ(4 + 7 + 6 + 3 + 5 + 8 + 4 + 3 + 3 + 12, shapes);

  PropertySet s;
  EXPECT_NE(0u, world_files_find_set(&s, files, "tower")->offset);  // in "Chicago_buildings"
  EXPECT_FLOAT_EQ(4.0f, props_find_float(s, "Width", 0));
  EXPECT_NE(0u, world_files_find_set(&s, files, "Civilian")->offset);
  EXPECT_EQ(0u, world_files_find_set(&s, files, "NoSuchSet")->offset);
  EXPECT_EQ(0u, world_files_find_set(&s, files, nullptr)->offset);
  EXPECT_EQ(0u, world_files_find_set_in(&s, files, nullptr, "Tower")->offset);
  EXPECT_EQ(0u, world_files_find_set_in(&s, files, "Chicago_buildings", nullptr)->offset);
  EXPECT_NE(0u, world_files_find_set_in(&s, files, "Chicago_buildings", "TOWER")->offset);
  world_files_close(files);
  world_files_close(nullptr);
}

TEST(WorldFiles, MissingCityOrPropsGiveNullAndKeepTheResolver) {
  // "Town" with a set inheriting from another file; "Broken" has no "_Props".
  std::vector<ForgeArchiveFile> extra = {one_set_file("Base.bdp", "Parent", "Colour", "red"),
                                         {"Broken.bdp", forge_world_bundle({"Road"}, {})}};
  TestArchive ta(town(
      [](ForgeProps* fp, int world) {
        int child = forge_props_add_set(fp, "Child");
        forge_props_parent(fp, child, "Parent:Base");
        (void)world;
      },
      extra));
  WorldFiles* files = world_files_open(&ta.archive, "Town");
  ASSERT_NE(nullptr, files);
  EXPECT_STREQ("road", files->models.names[0]);  // "Road|Shape": lower case, up to the bar
  EXPECT_EQ(nullptr, world_files_open(&ta.archive, "Nowhere"));
  EXPECT_EQ(nullptr, world_files_open(&ta.archive, "Broken"));
  EXPECT_EQ(nullptr, world_files_open(nullptr, "Town"));

  // Inheritance across files still goes through this city's resolver.
  PropertySet child;
  world_files_find_set(&child, files, "Child");
  ASSERT_NE(0u, child.offset);
  EXPECT_STREQ("red", text_of(child, "Colour"));
  PropertySet parent;
  EXPECT_NE(0u, world_files_resolve_parent(&parent, files, "base", "PARENT")->offset);
  EXPECT_EQ(0u, world_files_resolve_parent(&parent, files, "Base", "Missing")->offset);
  EXPECT_EQ(0u, world_files_resolve_parent(&parent, files, "NoFile", "Parent")->offset);

  // A bundle outside the city with a link into it: followed while the city is open, read as
  // missing (not through a freed city) once the city is closed.
  ForgeProps op;
  int outside_set = forge_props_add_set(&op, "Outside");
  forge_props_parent(&op, outside_set, "Parent:Base");
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_props_add_to_bundle(&fb, &op, "props");
  Bundle outside;
  ASSERT_EQ(0, forge_bundle_open(&outside, forge_bundle_build(&fb)));
  PropertyData pd;
  ASSERT_EQ(0, props_bind(&pd, &outside));
  PropertySet o = props_find_set_by_name(&pd, "Outside");
  EXPECT_STREQ("red", text_of(o, "Colour"));
  world_files_close(files);
  EXPECT_STREQ("(none)", text_of(o, "Colour"));
  bundle_close(&outside);
}

TEST(WorldFiles, ReplacingCityInstallsTheNewResolverFirst) {
  std::vector<ForgeArchiveFile> files = town(
      [](ForgeProps* fp, int) {
        int child = forge_props_add_set(fp, "Child");
        forge_props_parent(fp, child, "Parent:Base");
      },
      {one_set_file("Base.bdp", "Parent", "Colour", "blue")});
  files.push_back({"Village.bdp", forge_world_bundle({"Path"}, {})});
  ForgeProps vp;
  int child = forge_props_add_set(&vp, "Child");
  forge_props_parent(&vp, child, "Parent:Base");
  files.push_back({"Village_Props.bdp", forge_props_file(vp)});
  TestArchive ta(files);

  WorldFiles* old_city = world_files_open(&ta.archive, "Town");
  WorldFiles* new_city = world_files_open(&ta.archive, "Village");
  ASSERT_NE(nullptr, old_city);
  ASSERT_NE(nullptr, new_city);
  world_files_close(old_city);
  PropertySet s;
  world_files_find_set(&s, new_city, "Child");
  EXPECT_STREQ("blue", text_of(s, "Colour"));
  world_files_close(new_city);
}

TEST(WorldFiles, BdpAndBdgPrecedence) {
  std::vector<ForgeArchiveFile> loose = sample_loose();
  loose.push_back(one_set_file("LooseOnly.bdg", "Extra", "Copy", "loose"));
  TestArchive ta(sample_files(), loose);
  WorldFiles* files = world_files_open(&ta.archive, "Chicago");
  ASSERT_NE(nullptr, files);
  PropertySet s;

  // A set in both copies: ".bdp" first, or ".bdg" first when asked.
  EXPECT_STREQ("bdp", text_of(*world_files_find_set_in(&s, files, "Chicago_Props", "TwinCheck"), "Copy"));
  EXPECT_STREQ("bdg", text_of(*world_files_find_set_in_bdg_first(&s, files, "Chicago_Props", "TwinCheck"), "Copy"));
  EXPECT_STREQ("bdp", text_of(*world_files_find_set(&s, files, "TwinCheck"), "Copy"));
  // Only in the ".bdg" copy: found after the primary copy, and by the search list's second pass.
  EXPECT_STREQ("bdg", text_of(*world_files_find_set_in(&s, files, "Chicago_Props", "BdgOnly"), "Copy"));
  EXPECT_STREQ("bdg", text_of(*world_files_find_set(&s, files, "BdgOnly"), "Copy"));
  // ".bdg" first falls back to the ".bdp" for a set the copy lacks.
  EXPECT_NE(0u, world_files_find_set_in_bdg_first(&s, files, "Chicago_Props", "WorldData")->offset);
  // The parent resolver follows the same order.
  EXPECT_STREQ("bdg", text_of(*world_files_resolve_parent(&s, files, "Chicago_Props", "BdgOnly"), "Copy"));

  // A loose ".bdg" without a ".bdp" in the archive is the primary copy, and has no second copy.
  EXPECT_STREQ("loose", text_of(*world_files_find_set_in(&s, files, "LooseOnly", "Extra"), "Copy"));
  EXPECT_EQ(nullptr, world_files_bdg_copy(files, "LooseOnly"));
  EXPECT_NE(nullptr, world_files_bdg_copy(files, "Chicago_Props"));
  EXPECT_EQ(nullptr, world_files_bdg_copy(files, "Chicago_buildings"));
  world_files_close(files);
}

TEST(WorldFiles, WithoutLooseFilesTheBdgPassIsSkipped) {
  TestArchive ta(sample_files());
  WorldFiles* files = world_files_open(&ta.archive, "Chicago");
  ASSERT_NE(nullptr, files);
  PropertySet s;
  EXPECT_EQ(0u, world_files_find_set(&s, files, "BdgOnly")->offset);
  EXPECT_EQ(nullptr, world_files_bdg_copy(files, "Chicago_Props"));
  world_files_close(files);
}

TEST(WorldFiles, TemplateBooksLeadTheSearchListAndAFailedBookIsSkipped) {
  TestArchive ta(town(
      [](ForgeProps* fp, int world) {
        forge_props_string(fp, world, "ObjectTemplateBook", "Objects");   // missing file
        forge_props_string(fp, world, "WeaponsTemplateBook", "Weapons");
        int here = forge_props_add_set(fp, "Shared");
        forge_props_string(fp, here, "From", "props");
        int car = forge_props_add_set(fp, "Car");
        forge_props_string(fp, car, "From", "props");
      },
      {one_set_file("Weapons.bdp", "Shared", "From", "weapons"), one_set_file("Town_buildings.bdp", "Hall", "From", "buildings")}));
  WorldFiles* files = world_files_open(&ta.archive, "Town");
  ASSERT_NE(nullptr, files);
  ASSERT_EQ(4, files->search_count);
  EXPECT_STREQ("Objects", files->search_list[0]);
  EXPECT_STREQ("Weapons", files->search_list[1]);
  EXPECT_STREQ("Town_Props", files->search_list[2]);
  EXPECT_STREQ("Town_buildings", files->search_list[3]);
  PropertySet s;
  EXPECT_STREQ("weapons", text_of(*world_files_find_set(&s, files, "Shared"), "From"));
  EXPECT_STREQ("props", text_of(*world_files_find_set(&s, files, "Car"), "From"));
  EXPECT_STREQ("buildings", text_of(*world_files_find_set(&s, files, "Hall"), "From"));

  // The missing book is registered once with loaded 0 and never read again.
  int32_t count = files->registry_count;
  EXPECT_EQ(nullptr, world_files_open_props(files, "OBJECTS"));
  EXPECT_EQ(count, files->registry_count);
  world_files_close(files);
}

TEST(WorldFiles, RegistryRefusesFilesBeyondItsCapacity) {
  TestArchive ta(town(nullptr, {one_set_file("Late.bdp", "LateSet", "From", "late")}));
  WorldFiles* files = world_files_open(&ta.archive, "Town");
  ASSERT_NE(nullptr, files);
  char name[32];
  for (int i = files->registry_count; i < WORLD_FILES_MAX_PROPS; i++) {
    snprintf(name, sizeof name, "Missing%d", i);
    EXPECT_EQ(nullptr, world_files_open_props(files, name));
  }
  EXPECT_EQ(WORLD_FILES_MAX_PROPS, files->registry_count);
  EXPECT_EQ(nullptr, world_files_open_props(files, "Late"));
  EXPECT_NE(nullptr, world_files_open_props(files, "Town_Props"));  // registered files still answer
  world_files_close(files);
}

// Block list A, B, A, C with the given BlockStart (none when not `given`).
struct BlockCase {
  float block_start;
  bool given;
  int32_t index_of_a;
  const char* name_at_0;
  const char* name_at_3;
};

class BlockListTest : public ::testing::TestWithParam<BlockCase> {};

static BlockCase g_block_case;

TEST_P(BlockListTest, AnswersTheBlockQueries) {
  g_block_case = GetParam();
  TestArchive ta(town([](ForgeProps* fp, int world) {
    if (g_block_case.given) forge_props_float(fp, world, "BlockStart", g_block_case.block_start);
    int data = forge_props_add_set(fp, "BlockData", 0);
    forge_props_ref(fp, world, "BlockData", data);
    int list = forge_props_add_set(fp, "BlockList", 0);
    forge_props_ref(fp, data, "BlockList", list);
    for (const char* n : {"A", "B", "A", "C"}) forge_props_string(fp, list, "Block", n, FORGE_PROP_LIST_ELEMENT);
  }));
  WorldFiles* files = world_files_open(&ta.archive, "Town");
  ASSERT_NE(nullptr, files);
  const BlockCase& c = GetParam();
  EXPECT_EQ(c.index_of_a, world_block_index(files, "a"));
  EXPECT_EQ(3, world_block_index(files, "C"));
  EXPECT_EQ(-1, world_block_index(files, "D"));
  EXPECT_EQ(-1, world_block_index(files, nullptr));
  EXPECT_STREQ(c.name_at_0, world_block_name(files, 0));
  EXPECT_STREQ(c.name_at_3, world_block_name(files, 3));
  EXPECT_EQ(nullptr, world_block_name(files, 4));

  const char* names[8];
  ASSERT_EQ(3u, world_block_names(files, names, 8));
  EXPECT_STREQ("A", names[0]);
  EXPECT_STREQ("B", names[1]);
  EXPECT_STREQ("C", names[2]);
  EXPECT_EQ(2u, world_block_names(files, names, 2));
  EXPECT_EQ(0u, world_block_names(files, names, 0));
  world_files_close(files);
}

INSTANTIATE_TEST_SUITE_P(BlockStart, BlockListTest,
                         ::testing::Values(BlockCase{0.0f, false, 0, "A", "C"},  // no BlockStart: 0
                                           BlockCase{2.0f, true, 2, "A", "C"},     // the A at or after 2
                                           BlockCase{2.7f, true, 2, "A", "C"},     // truncated to 2
                                           BlockCase{3.0f, true, 0, "C", "C"},     // no A at or after 3
                                           BlockCase{-2.5f, true, 0, "A", "C"},    // before the list
                                           // Values no integer holds: clamped to either side of
                                           // the list, NaN counts as the default
                                           BlockCase{1e10f, true, 0, nullptr, nullptr},
                                           BlockCase{INFINITY, true, 0, nullptr, nullptr},
                                           BlockCase{-1e10f, true, 0, "A", "C"},
                                           BlockCase{-INFINITY, true, 0, "A", "C"},
                                           BlockCase{NAN, true, 0, "A", "C"}));

TEST(WorldFiles, EmptyBlockListAnswersNothing) {
  TestArchive ta(town(nullptr));
  WorldFiles* files = world_files_open(&ta.archive, "Town");
  ASSERT_NE(nullptr, files);
  const char* names[4];
  EXPECT_EQ(0u, world_block_names(files, names, 4));
  EXPECT_EQ(-1, world_block_index(files, "A"));
  EXPECT_EQ(nullptr, world_block_name(files, 0));
  world_files_close(files);
}

TEST(WorldFiles, SampleBlockListAndCrowdRearm) {
  TestArchive ta(sample_files());
  WorldFiles* files = world_files_open(&ta.archive, "Chicago");
  ASSERT_NE(nullptr, files);
  const char* names[4];
  ASSERT_EQ(3u, world_block_names(files, names, 4));
  EXPECT_STREQ("Downtown", names[0]);
  EXPECT_STREQ("Harbor", names[1]);
  EXPECT_STREQ("Stadium", names[2]);
  EXPECT_EQ(1, world_block_index(files, "harbor"));
  files->crowd_pending = 0;
  files->runner_count = 3;
  world_files_rearm_crowd(files);
  EXPECT_EQ(1, files->crowd_pending);
  EXPECT_EQ(0, files->runner_count);
  world_files_rearm_crowd(nullptr);
  world_files_close(files);
}

TEST(WorldFiles, DamagedFilesAreRefusedOrSkipped) {
  ForgeBundle no_props;
  forge_bundle_init(&no_props, 0);
  forge_bundle_add(&no_props, "Raw", 2, ForgeBytes{1, 2, 3});
  ForgeBytes bundle_without_props = forge_bundle_build(&no_props);
  ForgeBytes garbage(200, 0x5a);
  ForgeBytes truncated = forge_world_bundle({"Road"}, {});
  truncated.resize(truncated.size() / 2);

  struct Case {
    const char* what;
    ForgeBytes world;
    ForgeBytes props;
    bool opens;
  } cases[] = {
      {"world bundle garbage", garbage, forge_props_file(ForgeProps()), false},
      {"world bundle truncated", truncated, forge_props_file(ForgeProps()), false},
      {"props garbage", forge_world_bundle({"Road"}, {}), garbage, false},
      {"props without property data", forge_world_bundle({"Road"}, {}), bundle_without_props, false},
      {"props without WorldData", forge_world_bundle({"Road"}, {}), forge_props_file(ForgeProps()), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestArchive ta({{"Town.bdp", c.world}, {"Town_Props.bdp", c.props}, {"Town_buildings.bdp", garbage}});
    WorldFiles* files = world_files_open(&ta.archive, "Town");
    EXPECT_EQ(c.opens, files != nullptr);
    if (!files) continue;
    PropertySet s;
    EXPECT_EQ(0u, world_files_find_set(&s, files, "Anything")->offset);  // the garbage file is skipped
    const char* names[2];
    EXPECT_EQ(0u, world_block_names(files, names, 2));
    world_files_close(files);
  }
}

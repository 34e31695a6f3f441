#include "app/cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Parsed {
  CommandLine c;
  SettingsOverrides o;
};

Parsed parse(std::vector<std::string> words) {
  static std::vector<std::string> keep;
  keep = words;
  keep.insert(keep.begin(), "Wreckhold");
  static std::vector<char*> argv;
  argv.clear();
  for (std::string& w : keep) argv.push_back(w.data());
  Parsed p;
  options_init(&p.o);
  cmdline_parse(&p.c, &p.o, (int)argv.size(), argv.data());
  return p;
}

// A positional word that begins with "--" is named: no option at all, or an option of either
// table that came last without its value. Every value option takes its value when it has one.
TEST(CommandLine, StrayOptionWords) {
  struct Case {
    std::vector<std::string> words;
    const char* stray;  // null: none
    int lost_value;
  };
  const Case cases[] = {
      {{"--help"}, "--help", 0},
      {{"GORVATH.VOL", "--monster5", "Kelpin"}, "--monster5", 0},
      {{"data.iso", "--shot"}, "--shot", 1},
      {{"--msaa"}, "--msaa", 1},
      {{"-x", "GORVATH.VOL", "London", "3"}, nullptr, 0},
      {{"--msaa", "banana", "--ao", "GORVATH.VOL"}, nullptr, 0},
  };
  for (const Case& k : cases) {
    Parsed p = parse(k.words);
    int lost = -1;
    const char* stray = cmdline_stray_option(&p.c, &lost);
    if (!k.stray) {
      EXPECT_EQ(stray, nullptr) << k.words[0];
      continue;
    }
    ASSERT_NE(stray, nullptr) << k.words[0];
    EXPECT_STREQ(stray, k.stray);
    EXPECT_EQ(lost, k.lost_value) << k.stray;
  }
  for (const char* option :
       {"--shot",   "--monster",  "--monster1",  "--monster4",   "--players",   "--bots",       "--clip",
        "--time",   "--walk",     "--do",        "--lang",       "--card-free-kb", "--profile", "--cheat",
        "--play",   "--ap-log",   "--movelog",   "--ap-shots",   "--ap-minutes", "--ap-blocks", "--ap-cities",
        "--ap-demos", "--ap-stuck", "--ap-block-time", "--ap-city", "--ap-seed", "--ao-radius", "--smaa",
        "--msaa",   "--aniso",    "--vsync",     "--wii",        "--language",  "--window"}) {
    EXPECT_EQ(cmdline_takes_value(option), 1) << option;
    EXPECT_EQ(parse({option, "1", "x"}).c.positional_count, 1) << option;
  }
  EXPECT_EQ(cmdline_takes_value("--night"), 0);
  EXPECT_EQ(cmdline_takes_value("--monster5"), 0);
}

TEST(CommandLine, ValuesFlagsAndPositionalWords) {
  Parsed p = parse({"--shot", "out.png", "--players", "0", "--bots", "2", "--monster3", "Togwin",
                    "--monster", "Kelpin", "--night", "data.iso", "London", "3", "extra"});
  EXPECT_STREQ(p.c.shot_file, "out.png");
  EXPECT_EQ(p.c.player_count, 0);  // clamped later by start-up
  EXPECT_EQ(p.c.bot_count, 2);
  EXPECT_STREQ(p.c.monster_names[0], "Kelpin");
  EXPECT_STREQ(p.c.monster_names[2], "Togwin");
  EXPECT_EQ(p.c.night, 1);
  ASSERT_EQ(p.c.positional_count, 3);
  EXPECT_STREQ(p.c.positional[0], "data.iso");
  EXPECT_STREQ(p.c.positional[1], "London");
  EXPECT_STREQ(p.c.positional[2], "3");  // a fourth word is ignored
}

TEST(CommandLine, OptionEdgeCases) {
  struct Case {
    std::vector<std::string> words;
    const char* first_positional;  // null: none expected
  };
  // "--monster5" is no option; a value option as the last word falls through to a positional
  // word.
  const Case cases[] = {
      {{"--monster5", "Kelpin"}, "--monster5"},
      {{"--shot"}, "--shot"},
      {{"--unknown-option"}, "--unknown-option"},
      {{"--ao", "--msaa", "4", "GORVATH.VOL"}, "GORVATH.VOL"},
  };
  for (const Case& k : cases) {
    Parsed p = parse(k.words);
    ASSERT_GE(p.c.positional_count, 1) << k.words[0];
    EXPECT_STREQ(p.c.positional[0], k.first_positional);
    EXPECT_EQ(p.c.cam_given, 0);
    EXPECT_EQ(p.c.shot_file, nullptr);
  }
  // "--cam" takes five numbers and no word that is none: fewer are noted, and the next option
  // keeps its value.
  Parsed short_cam = parse({"--cam", "1", "2", "3", "--shot", "o.png"});
  EXPECT_EQ(short_cam.c.cam_short, 1);
  EXPECT_EQ(short_cam.c.cam_given, 0);
  EXPECT_STREQ(short_cam.c.shot_file, "o.png");
  Parsed cam = parse({"--cam", "1.5", "-2", "3", "90", "-10", "x"});
  EXPECT_EQ(cam.c.cam_given, 1);
  EXPECT_FLOAT_EQ(cam.c.cam[0], 1.5f);
  EXPECT_FLOAT_EQ(cam.c.cam[4], -10.0f);
  EXPECT_STREQ(cam.c.positional[0], "x");

  Parsed s = parse({"--ao", "--msaa", "6", "--window", "100x100"});
  EXPECT_EQ(s.o.ao, 1);
  EXPECT_EQ(s.o.msaa, 4);
  EXPECT_EQ(s.o.width, -1);  // refused size stays not given
}

TEST(CommandLine, NumbersPlayModesSeedsAndLanguage) {
  struct Case {
    const char* play;
    int type;
  };
  for (Case k : {Case{"KingCity", 3}, Case{"kingworld", 4}, Case{"TIMED", 5}, Case{"anything", 2}})
    EXPECT_EQ(parse({"--play", k.play}).c.game_type, k.type) << k.play;
  EXPECT_EQ(parse({}).c.game_type, 2);
  EXPECT_EQ(parse({"--ap-seed", "0x10"}).c.ap_seed, 16u);
  EXPECT_EQ(parse({"--ap-seed", "16"}).c.ap_seed, 16u);
  EXPECT_EQ(parse({"--ap-seed", "020"}).c.ap_seed, 16u);
  EXPECT_EQ(parse({"--clip", "-3"}).c.debug_clip, -3);
  // A word that is no whole number is noted for the refusal, the first one only.
  for (const char* word : {"  -3x", "abc", "", "1.5", "0x10"}) {
    Parsed p = parse({"--clip", word, "--bots", "x"});
    EXPECT_STREQ(p.c.bad_number_option, "--clip") << word;
    EXPECT_STREQ(p.c.bad_number_value, word);
  }
  EXPECT_STREQ(parse({"--ap-seed", "-1"}).c.bad_number_option, "--ap-seed");
  EXPECT_STREQ(parse({"--ap-minutes", "inf"}).c.bad_number_option, "--ap-minutes");
  EXPECT_EQ(parse({"--ap-minutes", "1e1"}).c.bad_number_option, nullptr);
  EXPECT_DOUBLE_EQ(parse({"--time", "1.25"}).c.debug_time, 1.25);
  EXPECT_EQ(parse({"--lang", "4"}).c.language, 4);
  EXPECT_EQ(parse({"--lang", "-1"}).c.language, -1);
  EXPECT_EQ(parse({"--lang", "57"}).c.language, -1);  // no such string table: settings decide
  Parsed walk = parse({"--walk", "10"});
  EXPECT_STREQ(walk.c.script, "right 10");
  Parsed repeated = parse({"--players", "2", "--players", "3"});
  EXPECT_EQ(repeated.c.player_count, 3);
}

TEST(CommandLine, RunModeOfEachProgram) {
  struct Case {
    std::vector<std::string> words;
    int gui_frontend;
    int dev_frontend;
  };
  const Case cases[] = {
      {{}, 1, 0},
      {{"game.iso"}, 1, 0},
      {{"London"}, 0, 0},
      {{"london", "3"}, 0, 0},
      {{"game.iso", "London"}, 0, 0},
      {{"--night"}, 0, 0},
      {{"--shell"}, 1, 1},
      {{"game.iso", "--shell"}, 1, 1},
      {{"--shot", "x.png"}, 0, 0},
  };
  for (const Case& k : cases) {
    Parsed p = parse(k.words);
    EXPECT_EQ(cmdline_frontend_mode(&p.c, 1), k.gui_frontend) << (k.words.empty() ? "(none)" : k.words[0]);
    EXPECT_EQ(cmdline_frontend_mode(&p.c, 0), k.dev_frontend) << (k.words.empty() ? "(none)" : k.words[0]);
  }
  std::vector<std::string> w = {"prog", "x", "--shot"};
  std::vector<char*> argv;
  for (std::string& s : w) argv.push_back(s.data());
  EXPECT_EQ(cmdline_has_shot_word((int)argv.size(), argv.data()), 1);
  EXPECT_EQ(cmdline_has_shot_word(2, argv.data()), 0);
}

}  // namespace

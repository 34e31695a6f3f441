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

// A word that is no option of either table becomes a positional word, also when it begins with
// "--": an unknown option, or an option of either table that came last without its value. Every
// value option takes its value when it has one.
TEST(CommandLine, WordsThatAreNoOptionsArePositional) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> positional;
  };
  const Case cases[] = {
      {{"--help"}, {"--help"}},
      {{"GORVATH.VOL", "--monster5", "Kelpin"}, {"GORVATH.VOL", "--monster5", "Kelpin"}},
      {{"data.iso", "--shot"}, {"data.iso", "--shot"}},
      {{"--msaa"}, {"--msaa"}},
      {{"-x", "GORVATH.VOL", "London", "3"}, {"-x", "GORVATH.VOL", "London"}},
      {{"--msaa", "banana", "--ao", "GORVATH.VOL"}, {"GORVATH.VOL"}},
  };
  for (const Case& k : cases) {
    Parsed p = parse(k.words);
    ASSERT_EQ(p.c.positional_count, (int)k.positional.size()) << k.words[0];
    for (size_t i = 0; i < k.positional.size(); i++) EXPECT_STREQ(p.c.positional[i], k.positional[i].c_str());
  }
  for (const char* option :
       {"--shot",   "--monster",  "--monster1",  "--monster4",   "--players",   "--bots",       "--clip",
        "--time",   "--walk",     "--do",        "--lang",       "--card-free-kb", "--profile", "--cheat",
        "--play",   "--ap-log",   "--movelog",   "--ap-shots",   "--ap-minutes", "--ap-blocks", "--ap-cities",
        "--ap-demos", "--ap-stuck", "--ap-block-time", "--ap-city", "--ap-seed", "--ao-radius", "--smaa",
        "--msaa",   "--aniso",    "--vsync",     "--wii",        "--language",  "--window"}) {
    EXPECT_EQ(parse({option, "1", "x"}).c.positional_count, 1) << option;
    Parsed last = parse({"x", option});
    ASSERT_EQ(last.c.positional_count, 2) << option;
    EXPECT_STREQ(last.c.positional[1], option);
  }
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
  // "--cam" takes the five words after it, whatever they are, each read as a number (a word that
  // is none reads as 0); with fewer than five after it, it is no option.
  Parsed cam_words = parse({"--cam", "1", "2", "3", "--shot", "o.png"});
  EXPECT_EQ(cam_words.c.cam_given, 1);
  EXPECT_FLOAT_EQ(cam_words.c.cam[2], 3.0f);
  EXPECT_FLOAT_EQ(cam_words.c.cam[3], 0.0f);
  EXPECT_FLOAT_EQ(cam_words.c.cam[4], 0.0f);
  EXPECT_EQ(cam_words.c.shot_file, nullptr);
  EXPECT_EQ(cam_words.c.positional_count, 0);
  Parsed short_cam = parse({"--cam", "1", "2", "3", "4"});
  EXPECT_EQ(short_cam.c.cam_given, 0);
  ASSERT_EQ(short_cam.c.positional_count, 3);
  EXPECT_STREQ(short_cam.c.positional[0], "--cam");
  EXPECT_STREQ(short_cam.c.positional[1], "1");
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
  // Whole numbers are read from the start of the word (blanks and a sign allowed) up to the first
  // other character, fractions likewise; a word without a number reads as 0.
  struct Whole {
    const char* word;
    int value;
  };
  for (Whole k : {Whole{"  -3x", -3}, Whole{"abc", 0}, Whole{"", 0}, Whole{"1.5", 1}, Whole{"0x10", 0},
                  Whole{"99999999999", 0x7fffffff}, Whole{"-99999999999999999999", -0x7fffffff - 1},
                  Whole{"inf", 0}, Whole{"nan", 0}})
    EXPECT_EQ(parse({"--clip", k.word}).c.debug_clip, k.value) << k.word;
  EXPECT_EQ(parse({"--players", "2x"}).c.player_count, 2);
  EXPECT_EQ(parse({"--ap-seed", "zz"}).c.ap_seed, 0u);
  // A seed is a 32-bit word: one beyond 32 bits, or a negative one (which strtoul would have
  // turned round), is no seed, 0; the largest word is one.
  for (const char* word : {"4294967296", "0x100000000", "99999999999999999999999", "-1", "-0x10"})
    EXPECT_EQ(parse({"--ap-seed", word}).c.ap_seed, 0u) << word;
  EXPECT_EQ(parse({"--ap-seed", "4294967295"}).c.ap_seed, 4294967295u);
  EXPECT_EQ(parse({"--ap-seed", "0xFFFFFFFF"}).c.ap_seed, 4294967295u);
  EXPECT_DOUBLE_EQ(parse({"--ap-minutes", "1e1"}).c.ap_minutes, 10.0);
  EXPECT_DOUBLE_EQ(parse({"--ap-minutes", "inf"}).c.ap_minutes, 0.0);
  EXPECT_DOUBLE_EQ(parse({"--ap-minutes", "1e999"}).c.ap_minutes, 0.0);  // no infinite budget
  EXPECT_DOUBLE_EQ(parse({"--time", " 2.5s"}).c.debug_time, 2.5);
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

// The movie container and sound track: name candidates, the time rule, picture order, the sound
// track (against ffmpeg, resampling, mono, defaults, backlog cut, silence at the end), a movie
// without sound, MPEG-1 packs, refused entries, and a hand-built stream whose slice moves its
// macroblock address past the picture.
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "audio/movie/mpeg2_decoder.h"
#include "tests/audio/movie_test_util.h"

namespace {

// A small stream: 96 x 64, 12 pictures, I, P and B pictures in open groups of 6.
const MovieStream* small_stream() {
  return movie_stream("small_96x64", 96, 64, 12, {"-g", "6", "-bf", "2", "-qscale:v", "4"});
}

ForgeMovieSound stereo_tone(uint32_t rate, size_t samples, uint32_t interleave = 256) {
  return forge_movie_sound({forge_tone(samples, 90, 9000, 1), forge_tone(samples, 37, 5000, 2)}, rate, interleave);
}

#define NEED_FFMPEG()                                                   \
  if (!forge_have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed"; \
  const MovieStream* s = small_stream();                                \
  ASSERT_NE(s, nullptr)

TEST(MovieOpen, LocalizedNamesAreTriedInOrder) {
  NEED_FFMPEG();
  const ForgeBytes movie = forge_pss(s->m2v, nullptr, forge_pss_default_options());
  ForgeBytes too_short(100, 0);
  struct Case {
    std::vector<std::string> entries;  // the first one holds a movie too short to open
    const char* name;
    int suffix, pal;
    const char* chosen;
  } const cases[] = {
      {{"", "intro_e_pal.PSS", "intro_pal.PSS", "intro_e.PSS", "intro.PSS"}, "intro", 2, 1, "intro_e_pal.PSS"},
      {{"", "intro_pal.PSS", "intro_e.PSS", "intro.PSS"}, "intro", 2, 1, "intro_pal.PSS"},
      {{"intro_pal.PSS", "intro_e.PSS", "intro.PSS"}, "intro", 2, 1, "intro_e.PSS"},
      {{"", "intro_e_pal.PSS", "intro_e.PSS", "intro.PSS"}, "intro", 2, 0, "intro_e.PSS"},
      {{"", "intro.PSS", "intro_e.PSS"}, "intro", 0, 0, "intro.PSS"},
      {{"", "intro.PSS", "intro_e.PSS"}, "intro", 10, 0, "intro.PSS"},
      {{"", "intro_e_pal.PSS", "intro.PSS"}, "intro.pss", 2, 1, "intro_e_pal.pss"},
      {{"", "intro_g.PSS"}, "intro.xyz", 5, 0, "intro_g.PSS"},
  };
  for (const Case& c : cases) {
    std::vector<ForgeArchiveFile> files;
    for (size_t i = 0; i < c.entries.size(); i++)
      if (!c.entries[i].empty()) files.push_back({c.entries[i], i == 0 ? too_short : movie});
    MovieArchive a(files);
    char chosen[96] = "";
    MoviePlayer* p = movie_open_localized(&a.archive, c.name, c.suffix, c.pal, chosen, sizeof chosen);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_STREQ(chosen, c.chosen) << c.name << " " << c.suffix << " " << c.pal;
    movie_close(p);
  }
  MovieArchive none({{"other.PSS", movie}});
  char chosen[96] = "x";
  EXPECT_EQ(movie_open_localized(&none.archive, "intro", 2, 1, chosen, sizeof chosen), nullptr);
  EXPECT_EQ(movie_open_localized(nullptr, "intro", 2, 1, chosen, sizeof chosen), nullptr);
}

// Refused entries: too short, a loose file, no sequence header within 64 steps, sizes of 0 or
// beyond 1920 x 1152.
TEST(MovieOpen, RefusedEntries) {
  NEED_FFMPEG();
  ForgeBytes no_video = forge_pss({}, nullptr, forge_pss_default_options());
  ForgeBytes zero_width = s->m2v, too_wide = s->m2v;
  zero_width[4] = 0;
  zero_width[5] = 0x0F;  // width 0, height kept
  too_wide[4] = 0x78;
  too_wide[5] = 0x10 | (too_wide[5] & 0x0F);  // width 1921
  MovieArchive a({{"short.pss", ForgeBytes(2047, 0)},
                  {"novideo.pss", no_video},
                  {"zero.pss", forge_pss(zero_width, nullptr, forge_pss_default_options())},
                  {"wide.pss", forge_pss(too_wide, nullptr, forge_pss_default_options())},
                  {"good.pss", forge_pss(s->m2v, nullptr, forge_pss_default_options())}});
  for (const char* name : {"short", "novideo", "zero", "wide", "missing"}) EXPECT_EQ(movie_open(&a.archive, name), nullptr) << name;
  EXPECT_EQ(movie_open(nullptr, "good"), nullptr);
  MoviePlayer* p = movie_open(&a.archive, "GOOD.PSS");
  ASSERT_NE(p, nullptr);
  movie_close(p);
  // The same movie as a loose file is refused.
  const ForgeBytes loose = forge_pss(s->m2v, nullptr, forge_pss_default_options());
  forge_put_bytes(a.dir / "loose.pss", loose);
  uint32_t capacity = 0;
  archive_add_container_member(&a.archive, &capacity, a.dir.path.c_str(), "loose.pss", (uint32_t)loose.size(), 0, '/');
  ASSERT_NE(archive_find(&a.archive, "loose.pss"), nullptr);
  EXPECT_EQ(movie_open(&a.archive, "loose"), nullptr);
  movie_close(nullptr);
}

TEST(MovieOpen, FrameRateBySequenceCode) {
  NEED_FFMPEG();
  const double rates[16] = {30000 / 1001.0, 24000 / 1001.0, 24, 25, 30000 / 1001.0, 30, 50, 60000 / 1001.0, 60,
                            30000 / 1001.0, 30000 / 1001.0, 30000 / 1001.0, 30000 / 1001.0, 30000 / 1001.0,
                            30000 / 1001.0, 30000 / 1001.0};
  for (int code = 0; code < 16; code++) {
    ForgeBytes m2v = s->m2v;
    for (size_t i = 0; i + 8 < m2v.size(); i++)
      if (m2v[i] == 0 && m2v[i + 1] == 0 && m2v[i + 2] == 1 && m2v[i + 3] == 0xB3)
        m2v[i + 7] = (uint8_t)((m2v[i + 7] & 0xF0) | code);
    MovieArchive a({{"m.pss", forge_pss(m2v, nullptr, forge_pss_default_options())}});
    MoviePlayer* p = movie_open(&a.archive, "m");
    ASSERT_NE(p, nullptr);
    EXPECT_DOUBLE_EQ(movie_frame_rate(p), rates[code]) << code;
    movie_close(p);
  }
  EXPECT_DOUBLE_EQ(movie_frame_rate(nullptr), 30000 / 1001.0);
}

// The time rule, the changed flag, the finished test and the accessors without a movie.
TEST(MoviePlayback, TimeRuleAndFinishedTest) {
  NEED_FFMPEG();
  MovieArchive a({{"m.pss", forge_pss(s->m2v, nullptr, forge_pss_default_options())}});
  MoviePlayer* p = movie_open(&a.archive, "m");
  ASSERT_NE(p, nullptr);
  int changed = 0;
  const MoviePicture* first = movie_decode_to_time(p, 0, &changed);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(first->width, 96);
  EXPECT_EQ(first->height, 64);
  EXPECT_EQ(movie_decode_to_time(p, 0, &changed), first);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(movie_is_finished(p, 1000), 0);  // not finished yet, whatever the time
  const double fps = movie_frame_rate(p);
  movie_decode_to_time(p, 5.5 / fps, &changed);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(p->pictures_output, 6);
  movie_decode_to_time(p, 2.5 / fps, &changed);  // earlier: the last picture, unchanged
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(p->pictures_output, 6);
  movie_decode_to_time(p, 1000, &changed);
  EXPECT_EQ(p->finished, 1);
  EXPECT_EQ(p->pictures_output, 12);
  EXPECT_EQ(movie_get_frame_count(p), 12);
  EXPECT_EQ(movie_is_finished(p, 11.5 / fps), 0);
  EXPECT_EQ(movie_is_finished(p, 12.5 / fps), 1);
  movie_close(p);

  int w = 5, h = 5;
  movie_get_size(nullptr, &w, &h);
  EXPECT_EQ(w + h, 0);
  EXPECT_EQ(movie_get_frame_count(nullptr), 0);
  EXPECT_EQ(movie_decode_to_time(nullptr, 1, &changed), nullptr);
  EXPECT_EQ(movie_is_finished(nullptr, 0), 1);
  const uint8_t* planes[3];
  int strides[3];
  EXPECT_EQ(movie_get_planes(nullptr, planes, strides), 0);
}

// Offsets of the start codes 00 00 01 `code` in an elementary stream.
std::vector<size_t> start_codes(const ForgeBytes& m2v, uint8_t code) {
  std::vector<size_t> at;
  for (size_t i = 0; i + 3 < m2v.size(); i++)
    if (m2v[i] == 0 && m2v[i + 1] == 0 && m2v[i + 2] == 1 && m2v[i + 3] == code) at.push_back(i);
  return at;
}

// A stream cut at its second group (open: its first B pictures lack the older reference) skips
// those; a stream of one I picture delivers it at the end; a field picture is skipped.
TEST(MoviePlayback, PicturesThatCannotBeDecodedAreSkipped) {
  NEED_FFMPEG();
  const std::vector<size_t> groups = start_codes(s->m2v, 0xB8);
  ASSERT_GE(groups.size(), 2u);
  const std::vector<size_t> pictures = start_codes(s->m2v, 0x00);
  // Sequence header (and its extensions) + everything from the second group on.
  ForgeBytes cut(s->m2v.begin(), s->m2v.begin() + (long)groups[0]);
  cut.insert(cut.end(), s->m2v.begin() + (long)groups[1], s->m2v.end());
  // The first picture alone.
  ForgeBytes single(s->m2v.begin(), s->m2v.begin() + (long)pictures[1]);
  // The first B picture (third in coded order) made a field picture.
  ForgeBytes field = s->m2v;
  const std::vector<size_t> extensions = start_codes(field, 0xB5);
  size_t patched = 0;
  for (size_t e : extensions)
    if (e > pictures[2] && e < pictures[3] && (field[e + 4] >> 4) == 8) {
      field[e + 6] = (uint8_t)((field[e + 6] & 0xFC) | 1);  // picture_structure: top field
      patched++;
    }
  ASSERT_EQ(patched, 1u);
  // ffmpeg's groups are open: the second starts I6 B4 B5 in coded order.
  ASSERT_EQ(start_codes(cut, 0x00).size(), 8u);
  struct Case {
    const char* name;
    const ForgeBytes* m2v;
    int pictures;
  } const cases[] = {{"open group", &cut, 8 - 2}, {"one picture", &single, 1}, {"field picture", &field, 11}};
  for (const Case& c : cases) {
    MovieArchive a({{"m.pss", forge_pss(*c.m2v, nullptr, forge_pss_default_options())}});
    MoviePlayer* p = movie_open(&a.archive, "m");
    ASSERT_NE(p, nullptr) << c.name;
    int changed = 0;
    if (c.pictures == 1) {
      // Delivered only once the stream has ended.
      EXPECT_NE(movie_decode_to_time(p, 0, &changed), nullptr);
      EXPECT_EQ(p->demux_ended, 1);
      EXPECT_EQ(p->pictures_output, 1);
    }
    movie_decode_to_time(p, 1000, &changed);
    EXPECT_EQ(p->pictures_output, c.pictures) << c.name;
    EXPECT_EQ(movie_get_frame_count(p), c.pictures) << c.name;
    movie_close(p);
  }
}

// The same pictures come out of MPEG-1 packs, streams without the end code, and streams with
// a system header and padding.
TEST(MoviePlayback, PackFormsGiveTheSamePictures) {
  NEED_FFMPEG();
  ForgePssOptions forms[3] = {forge_pss_default_options(), forge_pss_default_options(), forge_pss_default_options()};
  forms[1].mpeg1_packs = 1;
  forms[2].end_code = 0;
  forms[2].system_header = 0;
  std::vector<std::vector<uint8_t>> first;
  for (int f = 0; f < 3; f++) {
    ForgeMovieSound sound = stereo_tone(48000, 20000);
    MovieArchive a({{"m.pss", forge_pss(s->m2v, &sound, forms[f])}});
    MoviePlayer* p = movie_open(&a.archive, "m");
    ASSERT_NE(p, nullptr) << f;
    int k = 0;
    movie_each_picture(p, [&](int i, const uint8_t* const planes[3], const int*) {
      std::vector<uint8_t> y(planes[0], planes[0] + 96 * 64);
      if (f == 0) {
        first.push_back(y);
      } else if (i < (int)first.size()) {
        EXPECT_EQ(y, first[i]) << "form " << f << " picture " << i;
      }
      k++;
    });
    EXPECT_EQ(k, 12) << f;
    movie_close(p);
  }
}

// --- The sound track ---------------------------------------------------------------------

std::vector<int16_t> read_all_audio(MoviePlayer* p, int chunk, int* produced) {
  std::vector<int16_t> out;
  *produced = 0;
  for (int guard = 0; guard < 100000; guard++) {
    std::vector<int16_t> buf(2 * (size_t)chunk, 12345);
    const int n = movie_read_audio(p, buf.data(), chunk);
    for (int i = n; i < chunk; i++) EXPECT_TRUE(buf[2 * i] == 0 && buf[2 * i + 1] == 0) << "silence after the end";
    out.insert(out.end(), buf.begin(), buf.begin() + 2 * n);
    *produced += n;
    if (n < chunk) break;
  }
  return out;
}

TEST(MovieSound, TrackMatchesFfmpegDecode) {
  NEED_FFMPEG();
  ForgeMovieSound sound = stereo_tone(48000, 28 * 16 * 40, 256);
  MovieArchive a({{"m.pss", forge_pss(s->m2v, &sound, forge_pss_default_options())}});
  MoviePlayer* p = movie_open(&a.archive, "m");
  ASSERT_NE(p, nullptr);
  int produced = 0;
  const std::vector<int16_t> ours = read_all_audio(p, 1000, &produced);
  movie_close(p);
  EXPECT_EQ((size_t)produced, sound.data.size() / 2 / 16 * 28);

  ForgeTempDir dir("movie_sound");
  const ForgeBytes genh = forge_genh_ps_file(sound);
  forge_put_bytes(dir / "track.genh", genh);
  std::fflush(stdout);
  ASSERT_EQ(forge_run({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", "track.genh", "-f", "s16le", "-acodec",
                       "pcm_s16le", "out.raw"},
                      dir.path),
            0);
  ForgeBytes raw;
  ASSERT_EQ(forge_read_file(dir / "out.raw", &raw), 0);
  ASSERT_EQ(raw.size() / 2, ours.size());
  int max_abs = 0;
  double mean = 0;
  for (size_t i = 0; i < ours.size(); i++) {
    const int e = std::abs((int16_t)(raw[2 * i] | raw[2 * i + 1] << 8) - ours[i]);
    max_abs = e > max_abs ? e : max_abs;
    mean += e;
  }
  mean /= (double)ours.size();
  std::printf("movie sound against ffmpeg: max %d, mean %.2f\n", max_abs, mean);
  // The bounds of the PS ADPCM reference test.
  EXPECT_LE(max_abs, 64);
  EXPECT_LE(mean, 12.0);
}

// 24 kHz moves on every second output frame; a mono track plays on both sides; without a
// "SShd" header the track is taken as stereo, interleave 32, 48 kHz.
TEST(MovieSound, RatesChannelsAndDefaults) {
  NEED_FFMPEG();
  const std::vector<int16_t> left = forge_tone(28 * 200, 90, 9000, 1), right = forge_tone(28 * 200, 37, 5000, 2);
  struct Case {
    const char* name;
    ForgeMovieSound sound;
    int step;  // output frames per input sample
  } cases[] = {{"24 kHz stereo", forge_movie_sound({left, right}, 24000, 128), 2},
               {"48 kHz mono", forge_movie_sound({left}, 48000, 64), 1},
               {"no header", forge_movie_sound({left, right}, 22050, 32), 1}};
  cases[2].sound.write_header = 0;
  for (Case& c : cases) {
    MovieArchive a({{"m.pss", forge_pss(s->m2v, &c.sound, forge_pss_default_options())}});
    MoviePlayer* p = movie_open(&a.archive, "m");
    ASSERT_NE(p, nullptr) << c.name;
    int produced = 0;
    const std::vector<int16_t> out = read_all_audio(p, 512, &produced);
    EXPECT_EQ(produced, 28 * 200 * c.step) << c.name;
    const std::vector<int16_t> model_l = forge_ps_adpcm_model(forge_ps_adpcm_encode(left, 0));
    const std::vector<int16_t> model_r = forge_ps_adpcm_model(forge_ps_adpcm_encode(c.sound.channels == 1 ? left : right, 0));
    for (int i = 0; i < produced && i / c.step < (int)model_l.size(); i++) {
      ASSERT_EQ(out[2 * i], model_l[i / c.step]) << c.name << " frame " << i;
      ASSERT_EQ(out[2 * i + 1], model_r[i / c.step]) << c.name << " frame " << i;
    }
    movie_close(p);
  }
  int16_t buf[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(movie_read_audio(nullptr, buf, 4), 0);
  for (int16_t v : buf) EXPECT_EQ(v, 0);
}

// A read that comes up short ends the stream and its bytes are not used: a file cut inside the
// entry's second 64 KB piece gives what an entry of only the first piece gives.
TEST(MovieSound, AShortReadEndsTheStreamWithoutItsBytes) {
  NEED_FFMPEG();
  ForgeMovieSound sound = stereo_tone(48000, 96000);
  const ForgeBytes pss = forge_pss(s->m2v, &sound, forge_pss_default_options());
  ASSERT_GT(pss.size(), MOVIE_READ_BUFFER_SIZE + 30000u);
  MovieArchive cut({{"m.pss", pss}});
  MovieArchive head({{"m.pss", ForgeBytes(pss.begin(), pss.begin() + MOVIE_READ_BUFFER_SIZE)}});
  uint64_t received[2] = {0, 0};
  for (int k = 0; k < 2; k++) {
    MovieArchive* a = k ? &head : &cut;
    MoviePlayer* p = movie_open(&a->archive, "m");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->entry_read, (uint64_t)MOVIE_READ_BUFFER_SIZE);  // only the first piece so far
    if (k == 0) {
      const uint64_t entry = a->archive.base_offset + archive_find(&a->archive, "m.pss")->offset;
      std::filesystem::resize_file(a->dir / "GORVATH.VOL", entry + MOVIE_READ_BUFFER_SIZE + 30000);
    }
    while (movie_demux_step(p)) {
    }
    EXPECT_TRUE(p->demux_ended);
    received[k] = p->video_length + p->sound_write;
    movie_close(p);
  }
  EXPECT_EQ(received[0], received[1]);
}

// More than 4 MB waiting: the oldest bytes go in whole blocks, about 2 MB stay.
TEST(MovieSound, BacklogIsCutOnBlockBoundaries) {
  MoviePlayer* p = (MoviePlayer*)std::calloc(1, sizeof(MoviePlayer));
  ForgeBytes first;
  forge_put_u32(&first, 0, 0);
  forge_put_bytes(&first, "SShd", 4);
  for (uint32_t v : {24u, 1u, 48000u, 2u, 96u, 0u, 0u, 0u}) forge_put_u32(&first, v, 0);
  movie_audio_header(p, first.data(), (int)first.size());
  EXPECT_EQ(p->interleave, 96);
  ForgeBytes payload(4 + 60000, 0x11);
  for (int i = 0; i < 80; i++) movie_audio_header(p, payload.data(), (int)payload.size());
  const uint64_t waiting = p->sound_write - p->sound_read;
  EXPECT_LE(waiting, (uint64_t)MOVIE_SOUND_BACKLOG_MAX + 60000);
  EXPECT_GE(waiting, (uint64_t)MOVIE_SOUND_BACKLOG_KEEP);
  EXPECT_EQ(p->sound_read % 192, 0u);  // whole blocks of 2 x 96 bytes were dropped
  std::free(p->sound_data);
  std::free(p);
}

}  // namespace

namespace {

// The sample data set carries the attract sequence's "intro" movie when ffmpeg was there to
// make it.
TEST(MovieShow, SampleIntroPlaysToTheEnd) {
  if (!forge_have_tool("ffmpeg")) GTEST_SKIP() << "the sample has no movie without ffmpeg";
  Archive archive{};
  ASSERT_EQ(archive_open(&archive, WRECKHOLD_BUILD_DIR "/sample/GORVATH.VOL"), 0);
  char chosen[96] = "";
  MoviePlayer* p = movie_open_localized(&archive, "intro", 1 + 1, 0, chosen, sizeof chosen);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(chosen, "intro.PSS");
  int changed = 0;
  EXPECT_NE(movie_decode_to_time(p, 100, &changed), nullptr);
  EXPECT_EQ(movie_get_frame_count(p), 30);
  std::vector<int16_t> sound(2 * 48000);
  EXPECT_EQ(movie_read_audio(p, sound.data(), 48000), 48000);  // 24 kHz played at 48 kHz
  movie_close(p);
  archive_close(&archive);
}

}  // namespace

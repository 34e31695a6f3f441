#include "tests/forge/forge_shell_city.h"

#include <cmath>
#include <cstdio>

namespace {

// Sample places: (tilt, turn, roll) in degrees.
const float PLACES[4][3] = {{15.0f, -40.0f, 0.0f}, {25.0f, 60.0f, 0.0f}, {-10.0f, 120.0f, 5.0f}, {5.0f, -150.0f, 0.0f}};

std::string fmt(const char* format, float a, float b) {
  char buf[96];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

std::string text(const std::string& name, float x, float y, const std::string& inner) {
  return "<t n=\"" + name + "\">" + fmt("<p>%g %g 0</p>", x, y) + "<g>HudFont</g>" + inner + "</t>";
}

std::string quad(const std::string& name, float x, float y, float w, float h, const char* color,
                 const std::string& inner = "") {
  return "<q n=\"" + name + "\">" + fmt("<p>%g %g 0</p>", x, y) + fmt("<d>%g %g</d>", w, h) + "<c>" + color + "</c>" +
         inner + "</q>";
}

}  // namespace

ForgeShellCity forge_shell_city(const std::string& name, int index) {
  const float* p = PLACES[index % 4];
  return ForgeShellCity{name, {p[0], p[1], p[2]}, 0.0f};
}

void forge_shell_add_city(ForgeProps* fp, int list, int index, const ForgeShellCity& city) {
  const std::string entry = "City" + std::to_string(index);
  const int set = forge_props_add_set(fp, entry, 0);
  forge_props_string(fp, set, "City", city.name);
  if (!city.globe.empty()) {
    const int place = forge_props_add_set(fp, entry + "Globe", 0);
    for (float a : city.globe) forge_props_float(fp, place, "Angle", a, FORGE_PROP_LIST_ELEMENT);
    forge_props_ref(fp, set, "GlobeLocation", place);
  }
  if (city.campaign_night == std::floor(city.campaign_night))
    forge_props_int(fp, set, "CampaignNight", (int32_t)city.campaign_night);
  else
    forge_props_float(fp, set, "CampaignNight", city.campaign_night);
  forge_props_ref(fp, list, "City|" + entry, set);
}

std::string forge_shell_city_select_screen(const std::vector<std::string>& cities) {
  // The screen places "city_bar" and "city_rect" at their holder's origin and moves them along x
  // only, so the strip's place on the screen is its holder's: four entries of 128 centred under the
  // globe. Each entry's picture and name sit 4 inside the frame, which is one entry wide.
  std::string strip = "<o n=\"city_bar\">";
  std::string effects;
  for (size_t i = 0; i < cities.size(); i++) {
    std::string stars = "<o n=\"stars\"><p>8 56 0</p>";
    for (int k = 0; k < 4; k++) stars += quad("", 12.0f * (float)k, 0, 10, 10, "0xFFFF00FF");
    stars += "</o>";
    strip += "<o n=\"" + cities[i] + "\">" + fmt("<p>%g %g 0</p>", 128.0f * (float)i, 0) +
             "<o n=\"face\"><p>4 4 0</p>" + quad("picture", 0, 0, 120, 70, "0x4070A0FF") + stars +
             quad("locked", 40, 14, 40, 40, "0x802020FF") + quad("night", 90, 4, 24, 24, "0x202060FF") +
             "<t n=\"label\"><p>60 76 0</p><g j=\"center\">HudFont</g><L>" + cities[i] + "</L></t></o></o>";
    effects += "<e n=\"fx_" + cities[i] + "\" edf=\"CityGlow\" auto=\"no\"/>";
  }
  strip += "</o>";
  // The statistics rows, one per star of the city: every block, par score, challenges, reveal.
  const char* stats[4] = {"EVERY BLOCK", "PAR SCORE", "CHALLENGES", "MONSTER FOUND"};
  std::string rows;
  for (int k = 0; k < 4; k++)
    rows += "<o>" + text("label", 0, 24.0f * (float)k, std::string("<v>") + stats[k] + "</v>") +
            quad("star", 160, 24.0f * (float)k, 12, 12, "0xFFFF00FF") + "</o>";
  return "<o n=\"CitySelect\">\n"
         " <DD n=\"frame\">\n"
         "  <q n=\"Backdrop\"><d>640 480</d><c>0x102040FF</c></q>\n"
         "  <ls n=\"GlobeLights\"><lt n=\"lights\"/></ls>\n"
         "  <o n=\"city_strip\"><p>64 296 0</p>" + strip + quad("city_rect", 0, 0, 128, 98, "0xFFFFFF40") + "</o>\n"
         "  " + quad("arrowleft", 40, 340, 16, 16, "0xFFFFFFFF") + quad("arrowright", 584, 340, 16, 16, "0xFFFFFFFF") + "\n"
         "  " + text("timetext", 0, 0, "") + "\n"
         "  <o n=\"timeofday\">" + text("day_hint", 480, 115, "<v>UP</v>") + text("night_hint", 480, 135, "<v>DOWN</v>") +
         "</o>\n"
         "  <o n=\"city_stats\"><p>430 120 0</p><o n=\"city_stats\">" + rows + "</o></o>\n"
         "  " + text("movingtext", 320, 420, "") + "\n"
         "  " + text("nb_select", 420, 450, "<v>SELECT</v>") + text("nb_back", 520, 450, "<v>BACK</v>") +
         text("nb_stats", 300, 450, "<v>STATS</v>") + "\n"
         "  <l n=\"-.line.-\"><p>0 290 0</p><d>640 2</d></l>\n"
         "  " + text("_cheatJumpBlock", 40, 40, "<v>JUMP</v>") + "\n"
         "  " + effects + "\n"
         " </DD>\n"
         // Outside the backdrop, so that the globe mesh's own 3-D matrix turns it; its group places
         // it across the screen's centre, behind the screen plane, above the city strip.
         " <o n=\"globe_place\">" + fmt("<p>0 %g %g</p>", FORGE_GLOBE_Y, FORGE_GLOBE_DEPTH) +
         fmt("<m>%g</m>", FORGE_GLOBE_SCALE, 0) + "<s n=\"globe\" mesh=\"" FORGE_GLOBE_MODEL "\"><la>GlobeLights</la></s></o>\n"
         "</o>\n";
}

void forge_shell_city_strings(std::vector<std::string>* keys, std::vector<std::string>* values,
                              const std::vector<ForgeShellCity>& cities) {
  // The cities' names as the strip shows them: "NewYork" is "NEW YORK".
  for (const ForgeShellCity& c : cities) {
    std::string shown;
    for (size_t i = 0; i < c.name.size(); i++) {
      const char ch = c.name[i];
      if (i > 0 && ch >= 'A' && ch <= 'Z' && c.name[i - 1] >= 'a' && c.name[i - 1] <= 'z') shown += ' ';
      shown += (char)(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    }
    keys->push_back(c.name);
    values->push_back(shown);
  }
  const char* pairs[][2] = {{"CitySelect_TOD_Day", "DAY"},
                            {"CitySelect_TOD_Night", "NIGHT"},
                            {"CitySelect_Message_Single", "Wreck %s"},
                            {"CitySelect_Message_Plural", "Wreck %s, 100% %d"}};
  for (const auto& p : pairs) {
    keys->push_back(p[0]);
    values->push_back(p[1]);
  }
}

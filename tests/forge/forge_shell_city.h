// The city select screen's data: "CityData" entries with their globe places and campaign nights,
// and the "CitySelect.ifc" mark-up with one strip entry and one effect widget per city.
#pragma once
#include "tests/forge/forge_props.h"

#include <string>
#include <vector>

struct ForgeShellCity {
  std::string name;
  std::vector<float> globe;   // "GlobeLocation" angles in degrees; none: no "GlobeLocation"
  float campaign_night;       // "CampaignNight": an integer when whole, else a float
};

// A city with the sample globe place of its list position.
ForgeShellCity forge_shell_city(const std::string& name, int index);
// Adds "City<index>" with "City", "GlobeLocation" and "CampaignNight", referenced from `list`.
void forge_shell_add_city(ForgeProps* fp, int list, int index, const ForgeShellCity& city);

// The globe's place outside the backdrop (GUI units of 640 pixels, the screen's centre at 0) and
// the scale of its unit-sphere model: centred at virtual pixel (320, 240 + 640 x y / (1 + depth))
// with a radius of 640 x scale / (1 + depth) pixels.
constexpr float FORGE_GLOBE_Y = -0.2f;
constexpr float FORGE_GLOBE_DEPTH = 1.0f;
constexpr float FORGE_GLOBE_SCALE = 0.3f;
#define FORGE_GLOBE_MODEL "Globe"

// The screen for these city names: "city_bar" holds one entry per city (named for it, 128 apart)
// with "stars" (four), "locked", "night" and its name; "city_bar" and the frame "city_rect" share
// a holder that places the strip under the globe; the arrows, texts, statistics panel (four rows
// with a "star"), the "globe" mesh of the globe model in its placing group, the "lights", the
// time-of-day texts and an "fx_<city>" effect per city.
std::string forge_shell_city_select_screen(const std::vector<std::string>& cities);
// The city select screen's texts (time of day, the messages) and the names of the given cities,
// keyed by "City" ("NewYork" shows "NEW YORK").
void forge_shell_city_strings(std::vector<std::string>* keys, std::vector<std::string>* values,
                              const std::vector<ForgeShellCity>& cities = {});

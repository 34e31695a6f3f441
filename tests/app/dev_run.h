// What every program-run test starts with: the console program's path, the sample game data (and
// its soak copy) and the quiet environment (no display, no console switch, no game-data variable
// and no trace, log, capture or graphics switch from the caller's shell), so a run depends on its
// words only.
#pragma once
#include <string>
#include <vector>

inline const std::string k_dev = std::string(WRECKHOLD_BUILD_DIR) + "/Wreckhold-dev";
inline const std::string k_gui = std::string(WRECKHOLD_BUILD_DIR) + "/Wreckhold";
inline const std::string k_sample = std::string(WRECKHOLD_BUILD_DIR) + "/sample/GORVATH.VOL";
// The sample's soak copy: its front-end lists the soak city after Chicago.
inline const std::string k_soak_sample = std::string(WRECKHOLD_BUILD_DIR) + "/sample-soak/GORVATH.VOL";
inline const std::vector<std::string> k_quiet = {
    "DISPLAY",         "WAYLAND_DISPLAY", "GORVATH_CONSOLE", "GORVATH_VOL",  "GORVATH_TRACE", "GORVATH_RNGLOG",
    "GORVATH_AP_CRASH", "GORVATH_CAPTURE", "GORVATH_STREET",  "GORVATH_AO",   "GORVATH_SMAA",  "GORVATH_MSAA"};

// The quiet environment with more changes after it ("NAME=value" sets, a bare name unsets).
inline std::vector<std::string> quiet_env_with(const std::vector<std::string>& more) {
  std::vector<std::string> env = k_quiet;
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

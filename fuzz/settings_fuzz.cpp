// The settings file "gorvath.cfg": read over the defaults, then written back key by key.
#include "app/settings.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz_write("gorvath.cfg", data, size);
  Settings s;
  settings_defaults(&s);
  if (settings_read_file(&s, path.c_str()) == 0) {
    settings_write_key(path.c_str(), "ao_radius", "2.5");
    settings_write_key(path.c_str(), "wii_data", "");
  }
  return 0;
}

// Move logs read back: the replay's F lines and the start-up pre-scan.
#include "app/move_log_reader.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz_write("run.log", data, size);
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char line[REPLAY_LINE_SIZE];
    int too_long = 0;
    ReplayFrame frame;
    while (mlog_read_line(f, line, sizeof line, &too_long)) replay_parse_frame(line, &frame);
    std::fclose(f);
  }
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    ReplayPrescan scan;
    replay_prescan_file(f, &scan);
    std::fclose(f);
  }
  return 0;
}

// Disc images and ZIP files made by the real outside tools (genisoimage or xorriso, and zip), so
// that the container readers meet files no code of ours wrote.
#pragma once
#include <string>
#include <vector>

// 1 when a disc-image maker (genisoimage or xorriso) is installed.
int forge_have_iso_tool();
// Makes an ISO 9660 image of the folder `source` at `iso_path` (plain ISO 9660 names, plus a
// Joliet tree when `joliet` is set). 0 or -1.
int forge_make_iso(const std::string& source, const std::string& iso_path, int joliet = 0);
// Adds the files `members` (paths relative to `workdir`) to the ZIP `zip_path`, stored when
// `stored` is set, else deflated at the highest level. 0 or -1.
int forge_zip_add(const std::string& workdir, const std::string& zip_path, const std::vector<std::string>& members,
                  int stored);

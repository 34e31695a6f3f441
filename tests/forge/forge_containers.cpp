/*
 * Builds command lines for outside tools and runs them through forge_run, turning any nonzero
 * result into -1.
 */
#include "tests/forge/forge_containers.h"

#include "tests/forge/forge_io.h"

int forge_have_iso_tool() { return forge_have_tool("genisoimage") || forge_have_tool("xorriso"); }

int forge_make_iso(const std::string& source, const std::string& iso_path, int joliet) {
  std::vector<std::string> argv;
  if (forge_have_tool("genisoimage")) {
    // Genisoimage is preferred; otherwise xorriso is run unchecked, in its mkisofs mode, so ask
    // forge_have_iso_tool first.
    argv = {"genisoimage", "-quiet", "-V", "FORGE", "-o", iso_path};
  } else {
    argv = {"xorriso", "-as", "mkisofs", "-quiet", "-V", "FORGE", "-o", iso_path};
  }
  if (joliet) argv.push_back("-J");
  argv.push_back(source);
  return forge_run(argv) == 0 ? 0 : -1;
}

int forge_zip_add(const std::string& workdir, const std::string& zip_path, const std::vector<std::string>& members,
                  int stored) {
  std::vector<std::string> argv = {"zip", "-q", stored ? "-0" : "-9", zip_path};
  for (const std::string& m : members) argv.push_back(m);
  // Running in `workdir` lets the relative member names resolve and be stored as given.
  return forge_run(argv, workdir) == 0 ? 0 : -1;
}

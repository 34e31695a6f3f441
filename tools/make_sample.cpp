// Writes the sample data set into OUTDIR: the archive GORVATH.VOL with the disc's SYSTEM.CNF and
// boot executable beside it. Each add_* function contributes the archive files of one part of
// the game; later parts add theirs by adding a function to the list in main.
#include "tests/forge/forge_archive.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

typedef std::vector<ForgeArchiveFile> SampleFiles;

static const char* BOOT_NAME = "SLES_417.29";
static const char* VERSION = "1.00";

// Appends one archive file; the add_* functions use it.
[[maybe_unused]] static void add_file(SampleFiles* files, const std::string& name, const ForgeBytes& data) {
  files->push_back(ForgeArchiveFile{name, data});
}

// The parts of the sample, in archive order. The archive holds no game content yet: each part of
// the game that reads the archive adds its add_* function here.
typedef void (*SampleAddFn)(SampleFiles* files);
static const std::vector<SampleAddFn> SAMPLE_PARTS = {};

static int write_or_report(const std::string& path, const void* data, size_t size) {
  if (forge_write_file(path, data, size) == 0) return 0;
  std::fprintf(stderr, "make_sample: cannot write %s\n", path.c_str());
  return -1;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample OUTDIR\n");
    return 2;
  }
  std::string out = argv[1];
  mkdir(out.c_str(), 0755);
  SampleFiles files;
  for (SampleAddFn add : SAMPLE_PARTS) add(&files);

  ForgeBytes archive = forge_archive(files);
  std::string cnf = forge_system_cnf(BOOT_NAME, VERSION);
  ForgeBytes boot = forge_boot_elf(ForgeBytes());
  if (write_or_report(out + "/GORVATH.VOL", archive.data(), archive.size()) != 0) return 1;
  if (write_or_report(out + "/SYSTEM.CNF", cnf.data(), cnf.size()) != 0) return 1;
  if (write_or_report(out + "/" + BOOT_NAME, boot.data(), boot.size()) != 0) return 1;
  return 0;
}

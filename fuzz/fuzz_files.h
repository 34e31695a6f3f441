// For the readers that take a path: the fuzz input written to a file in a folder of this
// process's own under the temporary folder (made once, reused by every input, removed with what
// was written into it when the process ends).
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>

struct FuzzFolder {
  std::string dir;
  std::set<std::string> written;
};

// Made on first use and kept to the end (never destroyed, so the exit handler can still use it).
inline FuzzFolder* fuzz_folder() {
  static FuzzFolder* folder = [] {
    FuzzFolder* f = new FuzzFolder;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/wreckhold-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    f->dir = pattern;
    std::atexit([] {
      for (const std::string& path : fuzz_folder()->written) std::remove(path.c_str());
      rmdir(fuzz_folder()->dir.c_str());
    });
    return f;
  }();
  return folder;
}

// Writes the bytes to `name` in the folder; its path. An empty input makes an empty file.
inline std::string fuzz_write(const char* name, const uint8_t* data, size_t size) {
  FuzzFolder* folder = fuzz_folder();
  std::string path = folder->dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  folder->written.insert(path);
  return path;
}

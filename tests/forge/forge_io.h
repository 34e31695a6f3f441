// Basic building blocks for the fixture writers: growing byte buffers with
// little- and big-endian appends, temporary folders and file output.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<uint8_t> ForgeBytes;

void forge_put_u8(ForgeBytes* b, uint8_t v);
void forge_put_u16(ForgeBytes* b, uint16_t v, int big_endian);
void forge_put_u32(ForgeBytes* b, uint32_t v, int big_endian);
void forge_put_f32(ForgeBytes* b, float v, int big_endian);
void forge_put_bytes(ForgeBytes* b, const void* data, size_t size);
void forge_put_cstr(ForgeBytes* b, const char* text);  // with its NUL
void forge_put_zeros(ForgeBytes* b, size_t count);
void forge_align(ForgeBytes* b, size_t alignment);
void forge_set_u32(ForgeBytes* b, size_t offset, uint32_t v, int big_endian);

// A name made of a prefix and a number ("f" and 12 give "f12").
std::string forge_numbered(const char* prefix, unsigned long long n);

// A fresh, empty folder under the system's temporary folder; its path without a trailing "/".
std::string forge_temp_dir(const char* tag);
// Removes a folder tree made by forge_temp_dir (only paths below the temporary folder).
void forge_remove_tree(const std::string& path);
int forge_write_file(const std::string& path, const void* data, size_t size);  // 0 or -1
int forge_write_text(const std::string& path, const std::string& text);        // 0 or -1
int forge_read_file(const std::string& path, ForgeBytes* out);                 // 0 or -1
std::string forge_read_text(const std::string& path);
// Runs a command given as an argument list (no shell); its exit status, or -1.
int forge_run(const std::vector<std::string>& argv, const std::string& workdir = "");
// Runs a program with changed environment (each "NAME=value" sets, each bare "NAME" removes)
// and collects its standard output and error; its exit status, or -1.
struct ForgeRunResult {
  int status;
  std::string out;
  std::string err;
};
ForgeRunResult forge_run_program(const std::vector<std::string>& argv, const std::string& workdir,
                                 const std::vector<std::string>& env_changes);
// 1 when a program of that name is on the PATH.
int forge_have_tool(const char* name);
// The running program's own path (for starting it again as a child), or "" when unknown.
std::string forge_self_path();

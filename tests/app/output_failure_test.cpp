// Outputs the program was asked for that cannot be written (a missing folder, a full disk):
// each failure prints one line naming the file and the reason, and the run ends with exit code
// 1; nothing is left under a file's name that was not written whole. And an autoplay run that
// SIGTERM, SIGINT or SIGHUP stops writes its summary and ends by that signal.
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_testing.h"
#include "tests/app/dev_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// /dev/full stands for a full disk: every write to it fails with ENOSPC.
TEST(OutputFailure, EachOutputThatCannotBeWrittenSaysWhyAndFailsTheRun) {
  ASSERT_TRUE(std::filesystem::exists("/dev/full"));
  struct Case {
    const char* name;
    std::vector<std::string> options;  // after "--shot <dir>/o.png"; "@" stands for the folder
    int status;
    const char* stream;                // "out" or "err": where the line goes
    std::string line;                  // "@" stands for the folder
    const char* missing;               // a file that must not be there afterwards, or null
  };
  const Case cases[] = {
      {"everything writes", {"--monster", "Bruntle", "--movelog", "@/m.log"}, 0, "out", "wrote @/o.png\n", nullptr},
      {"--shot into a missing folder", {"--shot", "@/no/o.png"}, 1, "out",
       "cannot write @/no/o.png: No such file or directory\n", "no/o.png"},
      {"--movelog into a missing folder", {"--movelog", "@/no/m.log"}, 1, "err",
       "cannot write @/no/m.log: No such file or directory\n", "no/m.log"},
      {"--movelog on a full disk", {"--monster", "Bruntle", "--movelog", "/dev/full"}, 1, "err",
       "cannot write /dev/full: No space left on device\n", nullptr},
      {"the autoplay log into a missing folder", {"--autoplay", "--ap-log", "@/no/ap.log"}, 1, "err",
       "--autoplay: cannot write its log. @/no/ap.log: No such file or directory\n", "no/ap.log"},
      {"the autoplay log on a full disk", {"--autoplay", "--ap-blocks", "1", "--ap-log", "/dev/full"}, 1, "err",
       "cannot write /dev/full: No space left on device\n", nullptr},
      {"autoplay shots into a missing folder", {"--autoplay", "--ap-blocks", "2", "--ap-shots", "@/no"}, 1, "out",
       "cannot write @/no/001_Chicago_Downtown_", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForgeTempDir dir("outfail");
    auto at = [&](std::string s) {
      for (size_t p = s.find('@'); p != std::string::npos; p = s.find('@', p + dir.path.size()))
        s.replace(p, 1, dir.path);
      return s;
    };
    std::vector<std::string> argv = {k_dev, "--shot", dir / "o.png"};
    for (const std::string& o : c.options) argv.push_back(at(o));
    argv.push_back(k_sample);
    ForgeRunResult r = forge_run_program(argv, dir.path, k_quiet);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    const std::string& text = std::string(c.stream) == "out" ? r.out : r.err;
    // One line for each failed file (the autoplay asks for several shots, each of them fails).
    const int lines = count_of(text, at(c.line));
    if (c.options.size() > 2 && c.options[c.options.size() - 2] == "--ap-shots") {
      EXPECT_GE(lines, 1) << r.out;
    } else {
      EXPECT_EQ(lines, 1) << r.out << r.err;
    }
    if (c.missing) {
      EXPECT_FALSE(std::filesystem::exists(dir / c.missing));
    }
    // No temporary file stays behind.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
}

// Starts the program with its output in files of `dir`; its process id.
pid_t start_program(const std::vector<std::string>& argv, const std::string& dir) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(dir.c_str()) != 0) _exit(127);
  for (const std::string& name : k_quiet) unsetenv(name.c_str());
  if (!std::freopen((dir + "/out").c_str(), "w", stdout) || !std::freopen((dir + "/err").c_str(), "w", stderr))
    _exit(127);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

TEST(AutoplaySignal, TermIntAndHupWriteTheSummaryAndEndTheRunByTheSignal) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    ForgeTempDir dir("apsignal");
    const std::string shot = dir / "o.png";
    pid_t pid = start_program({k_dev, "--shot", shot, "--autoplay", "--shell", k_sample}, dir.path);
    ASSERT_GT(pid, 0);
    // Once the run is in its main loop (the front-end's first line is in the log) the signal comes.
    int status = 0, ended = 0;
    for (int i = 0; i < 2400 && !ended; i++) {
      if (forge_read_text(shot + ".log").find("what=shell focus=") != std::string::npos) break;
      ended = waitpid(pid, &status, WNOHANG) == pid;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(ended) << forge_read_text(dir / "err");
    ASSERT_EQ(kill(pid, signal_number), 0);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    const std::string log = forge_read_text(shot + ".log");
    const size_t last = log.rfind("SUMMARY t=");
    ASSERT_NE(last, std::string::npos) << log;
    EXPECT_NE(log.find(" end=signal ", last), std::string::npos) << log.substr(last);
    EXPECT_EQ(log.find('\n', last), log.size() - 1);  // the last line
    EXPECT_NE(forge_read_text(dir / "out").find("wrote " + shot + "\n"), std::string::npos);
  }
}

}  // namespace

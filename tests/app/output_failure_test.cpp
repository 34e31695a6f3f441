// Outputs the program was asked for that cannot be written (a missing folder, a full disk):
// each failure prints one line naming the file (the logs add the reason), and the run ends with
// exit code 1; nothing is left under a file's name that was not written whole. Outputs whose path is a
// link or a FIFO. And an autoplay run that SIGTERM, SIGINT or SIGHUP stops writes its summary
// and ends by that signal.
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_testing.h"
#include "tests/app/dev_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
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
       "cannot write @/no/o.png\n", "no/o.png"},
      {"--movelog into a missing folder", {"--movelog", "@/no/m.log"}, 1, "err",
       "cannot write @/no/m.log: No such file or directory\n", "no/m.log"},
      {"--movelog on a full disk", {"--monster", "Bruntle", "--movelog", "/dev/full"}, 1, "err",
       "cannot write /dev/full: No space left on device\n", nullptr},
      {"the autoplay log into a missing folder", {"--autoplay", "--ap-log", "@/no/ap.log"}, 1, "err",
       "--autoplay: cannot write its log.\n", "no/ap.log"},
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

// Outputs whose path is a link or a FIFO: the file a link names is written and the link stays;
// a FIFO is written through (a reader gets the file) and stays a FIFO. The shot, the move log
// and the autoplay log of a short autoplay run, and the capture files of a capture run.
TEST(OutputPaths, LinksAreFollowedAndFifosWrittenThrough) {
  struct Output {
    std::string name;   // in the run's folder
    std::string start;  // what the file written begins with
  };
  struct Case {
    const char* name;
    std::vector<std::string> options;  // "@" stands for the folder
    std::vector<std::string> env;
    std::vector<Output> outputs;
  };
  const std::string png("\x89PNG\r\n\x1a\n", 8);
  const Case cases[] = {
      {"shot and logs",
       {"--shot", "@/o.png", "--autoplay", "--ap-minutes", "0.02", "--ap-log", "@/ap.log", "--movelog", "@/m.log"},
       {},
       {{"o.png", png}, {"ap.log", "RUN --shot "}, {"m.log", "R 1 pm "}}},
      {"capture", {"--shot", "@/o.png", "--autoplay"}, {"GORVATH_CAPTURE=0 0.1 @/cap"}, {{"cap/video.rgb", ""}, {"cap/audio.raw", ""}}},
  };
  for (const Case& c : cases)
    for (const bool fifo : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (fifo ? ", FIFOs" : ", links"));
      ForgeTempDir dir("outpaths");
      auto at = [&](std::string s) {
        for (size_t p = s.find('@'); p != std::string::npos; p = s.find('@', p + dir.path.size()))
          s.replace(p, 1, dir.path);
        return s;
      };
      std::filesystem::create_directories(dir / "cap");
      std::filesystem::create_directories(dir / "other");
      std::vector<std::unique_ptr<ForgeFifoReader>> readers;
      for (const Output& o : c.outputs) {
        const std::string path = dir / o.name, flat = o.name.substr(o.name.rfind('/') + 1);
        if (fifo) {
          readers.push_back(std::make_unique<ForgeFifoReader>(path));
        } else {
          // A relative link, from the output's own folder, to a file that is there already.
          ASSERT_EQ(forge_write_text(dir / ("other/" + flat), "old"), 0);
          std::filesystem::create_symlink((o.name.find('/') != std::string::npos ? "../other/" : "other/") + flat, path);
        }
      }
      std::vector<std::string> argv = {k_dev};
      for (const std::string& o : c.options) argv.push_back(at(o));
      argv.push_back(k_sample);
      std::vector<std::string> env;
      for (const std::string& e : c.env) env.push_back(at(e));
      ForgeRunResult r = forge_run_program(argv, dir.path, quiet_env_with(env));
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      for (size_t i = 0; i < c.outputs.size(); i++) {
        const Output& o = c.outputs[i];
        SCOPED_TRACE(o.name);
        const std::string path = dir / o.name;
        const std::string written = fifo ? readers[i]->finish()
                                         : forge_read_text(dir / ("other/" + o.name.substr(o.name.rfind('/') + 1)));
        EXPECT_EQ(fifo ? std::filesystem::is_fifo(path) : std::filesystem::is_symlink(path), true);
        EXPECT_GT(written.size(), o.start.size());
        EXPECT_EQ(written.compare(0, o.start.size(), o.start), 0) << written.substr(0, 40);
      }
    }
}

// A FIFO that no one reads is no place for the shot: the run says so and ends with exit code 1,
// and the FIFO stays.
TEST(OutputPaths, AFifoWithoutAReaderIsRefused) {
  ForgeTempDir dir("outpaths");
  const std::string fifo = dir / "o.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ForgeRunResult r = forge_run_program({k_dev, "--shot", fifo, k_sample}, dir.path, k_quiet);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("cannot write " + fifo + "\n"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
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

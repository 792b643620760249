// SIGINT and SIGTERM during an encode and a decode: clip3d removes its temporary outputs and ends with
// status 130 / 143, leaving the folder as it found it. The signal is sent once a temporary file is
// seen: an encode reading a pipe that stays open, a decode of a clip long enough to be caught at work.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "clip_fixture.h"

namespace {

std::set<std::string> Listing(const std::string &dir) {
  std::set<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

bool Has_Temporary(const std::string &dir) {
  for (const std::string &name : Listing(dir))
    if (name.find(".part-") != std::string::npos) return true;
  return false;
}

// clip3d started in `dir` with its standard input a pipe (the write end returned), output discarded.
struct Child {
  pid_t pid = -1;
  int input = -1;
};

Child Start_Clip3d(const std::vector<std::string> &args, const std::string &dir) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  std::vector<std::string> argv = {CLIP3D_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char *> pointers;
  for (std::string &a : argv) pointers.push_back(&a[0]);
  pointers.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_ends[0], 0);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(dir.c_str()) != 0) _exit(127);
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  close(pipe_ends[0]);
  return {pid, pipe_ends[1]};
}

// Waits (up to a minute) for a temporary output to appear in `dir`.
bool Wait_For_Temporary(const std::string &dir) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < limit) {
    if (Has_Temporary(dir)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The exit status of a process that ended by itself; minus the signal of one that a signal ended.
int Exit_Status(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status); // killed by it: the signal, negated
}

struct Case {
  const char *what;
  std::vector<std::string> args;
  bool feeds_pipe; // encode from standard input, kept open so that the run waits for frames
  int signal_number;
  int status;
};

std::ostream &operator<<(std::ostream &out, const Case &c) { return out << c.what; }

const Case cases[] = {
    {"encode interrupted", {"encode", "-", "out.clip", "--rate", "1", "--quiet"}, true, SIGINT, 130},
    {"encode terminated", {"encode", "-", "out.clip", "--rate", "1", "--quiet"}, true, SIGTERM, 143},
    {"decode to PGM frames interrupted", {"decode", "long.clip", "f%03d.pgm", "--threads", "1", "--quiet"}, false, SIGINT, 130},
    {"decode to Y4M terminated", {"decode", "long.clip", "out.y4m", "--threads", "1", "--quiet"}, false, SIGTERM, 143},
    {"decode to video interrupted", {"decode", "long.clip", "out.mkv", "--threads", "1", "--quiet"}, false, SIGINT, 130},
};

class Clip3d_Signals : public testing::TestWithParam<Case> {};

// A clip of 64 CIF frames at a high rate, made once: its decode takes most of a second.
const std::string &Long_Clip() {
  static const std::string clip = [] {
    const std::string dir = Make_Temp_Dir("clip3d_signals_fixture");
    Write_File(dir + "/long.y4m", Y4M_Bytes(Synthetic_Clip(352, 288, 64, 8, "420")));
    const Process_Result r = Run_Clip3d({"encode", "long.y4m", "long.clip", "--rate", "4", "--quiet"}, "", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return Read_File(dir + "/long.clip");
  }();
  return clip;
}

} // namespace

TEST_P(Clip3d_Signals, RemoveTheTemporaryOutputsAndExitAsTheShellSays) {
  const Case &c = GetParam();
  const std::string dir = Make_Temp_Dir("clip3d_signals");
  if (!c.feeds_pipe) Write_File(dir + "/long.clip", Long_Clip());
  const std::set<std::string> before = Listing(dir);
  Child child = Start_Clip3d(c.args, dir);
  ASSERT_GT(child.pid, 0);
  if (c.feeds_pipe) {
    const std::string y4m = Y4M_Bytes(Synthetic_Clip(16, 8, 3, 8, "mono"));
    ASSERT_EQ(write(child.input, y4m.data(), y4m.size()), static_cast<ssize_t>(y4m.size()));
  }
  const bool seen = Wait_For_Temporary(dir);
  kill(child.pid, c.signal_number);
  close(child.input);
  const int status = Exit_Status(child.pid);
  ASSERT_TRUE(seen) << "no temporary output appeared";
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(Listing(dir), before) << "the run left files behind";
}

INSTANTIATE_TEST_SUITE_P(Runs, Clip3d_Signals, testing::ValuesIn(cases));

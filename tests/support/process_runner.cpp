// Child-process runner for tests that exercise the programs end to end.
#include "process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Runs a child program with its three standard streams on pipes and collects what it prints and
// how it ended, alongside small helpers for temporary directories and whole files. The parent
// serves all three pipes from a single poll loop, since feeding all the input before reading could
// deadlock once both sides wait on full pipes. The child is reaped only after both output pipes
// have closed. Temporary directories are recorded in one shared list that is cleared at process
// exit.
void Set_Nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The directories Make_Temp_Dir made, removed with everything in them when the test process ends, so
// that repeated runs leave nothing behind. A forked child never removes its parent's directories.
class Temp_Dirs {
public:
  ~Temp_Dirs() {
    if (getpid() != owner_) return;
    for (const std::string &d : dirs_) {
      // The error_code overload reports failure without throwing, which would terminate the
      // process from inside a destructor.
      std::error_code ignored;
      std::filesystem::remove_all(d, ignored);
    }
  }
  void add(const std::string &dir) {
    std::lock_guard<std::mutex> lock(mutex_);
    dirs_.push_back(dir);
  }

private:
  const pid_t owner_ = getpid();
  std::mutex mutex_;
  std::vector<std::string> dirs_;
};

// Built on the first call and destroyed at normal exit; the owner is the process that made that
// first call.
Temp_Dirs &Made_Dirs() {
  static Temp_Dirs dirs;
  return dirs;
}

} // namespace

Process_Result Run_Process(const std::vector<std::string> &argv, const std::string &stdin_text,
                           const std::string &cwd, bool empty_argv) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe");
  // A child that stops reading must not kill the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The child must drop its copy of the input's write end, or its standard input would never
    // reach end of file.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    // Uses _exit so that the child runs none of the exit handlers and static destructors inherited
    // from the test.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // The last element is the terminating null, so pointing at it passes an empty argument list
    // while args[0] still names the program.
    execv(args[0], empty_argv ? args.data() + args.size() - 1 : args.data());
    _exit(127);
  }
  // While the parent held the output write ends open, its reads would never see end of file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  Set_Nonblocking(in_pipe[1]);
  Set_Nonblocking(out_pipe[0]);
  Set_Nonblocking(err_pipe[0]);

  Process_Result result;
  size_t written = 0;
  int in_fd = in_pipe[1];
  if (stdin_text.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  bool out_open = true, err_open = true;
  char buf[65536];
  while (out_open || err_open) {
    pollfd fds[3];
    int n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    if (out_open) { fds[n] = {out_pipe[0], POLLIN, 0}; out_i = n++; }
    if (err_open) { fds[n] = {err_pipe[0], POLLIN, 0}; err_i = n++; }
    if (in_fd >= 0) { fds[n] = {in_fd, POLLOUT, 0}; in_i = n++; }
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
      // May accept only part of the text; written keeps the position for the next round.
      const ssize_t w = write(in_fd, stdin_text.data() + written, stdin_text.size() - written);
      if (w > 0) written += static_cast<size_t>(w);
      // An error such as EPIPE means the child stopped reading, so the rest counts as sent and the
      // pipe is closed.
      if (w < 0 && errno != EAGAIN) written = stdin_text.size();
      if (written >= stdin_text.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
    auto drain = [&](int idx, int fd, std::string &into, bool &open) {
      if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
      // One read per wakeup is enough: poll reports the pipe again while data or a hangup remains.
      const ssize_t r = read(fd, buf, sizeof buf);
      if (r > 0)
        into.append(buf, static_cast<size_t>(r));
      else if (r == 0 || errno != EAGAIN)
        open = false;
    };
    drain(out_i, out_pipe[0], result.out, out_open);
    drain(err_i, err_pipe[0], result.err, err_open);
  }
  if (in_fd >= 0) close(in_fd);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus))
    result.status = WEXITSTATUS(wstatus);
  else if (WIFSIGNALED(wstatus))
    result.status = 128 + WTERMSIG(wstatus);
  return result;
}

std::string Make_Temp_Dir(const std::string &tag) {
  static std::atomic<int> counter{0};
  std::string base = ::testing::TempDir();
  if (!base.empty() && base.back() != '/') base += '/';
  for (;;) {
    const std::string dir = base + "lg_" + tag + "_" + std::to_string(getpid()) + "_" +
                            std::to_string(counter++);
    if (mkdir(dir.c_str(), 0755) == 0) {
      Made_Dirs().add(dir);
      return dir;
    }
    // A name that already exists moves on to the next counter value; other failures throw.
    if (errno != EEXIST) throw std::runtime_error("cannot create " + dir);
  }
}

std::string Read_File(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write_File(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

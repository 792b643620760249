// What the benchmark programs share: reading processor time, and silencing the stages' own report lines.
#ifndef LG_BENCH_SUPPORT_H
#define LG_BENCH_SUPPORT_H

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

inline double Cpu_Seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Sends standard output to /dev/null while alive: the stages print their own start and time lines.
class Quiet_Stdout {
public:
  Quiet_Stdout() {
    std::fflush(stdout);
    saved = dup(STDOUT_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
      dup2(null_fd, STDOUT_FILENO);
      close(null_fd);
    }
  }
  ~Quiet_Stdout() {
    std::fflush(stdout);
    if (saved >= 0) {
      dup2(saved, STDOUT_FILENO);
      close(saved);
    }
  }
  Quiet_Stdout(const Quiet_Stdout &) = delete;
  Quiet_Stdout &operator=(const Quiet_Stdout &) = delete;

private:
  int saved;
};

#endif

// Runs a program as a child process with given arguments, standard input text and working directory,
// and captures its exit status, standard output and standard error.
#ifndef LG_TEST_PROCESS_RUNNER_H
#define LG_TEST_PROCESS_RUNNER_H

#include <string>
#include <vector>

struct Process_Result {
  int status = -1;     // exit status (0..255), or 128 + signal number when killed by a signal
  std::string out;     // everything written to standard output
  std::string err;     // everything written to standard error
};

// argv[0] is the program path. stdin_text is fed to standard input, which is then closed (an empty text
// gives an empty, closed standard input). cwd may be empty (inherit the test's). With empty_argv the
// program is started with argc 0 (no argv[0] at all), as any caller of execve may do.
Process_Result Run_Process(const std::vector<std::string> &argv, const std::string &stdin_text = "",
                           const std::string &cwd = "", bool empty_argv = false);

// A fresh empty directory under the test temporary directory, unique per call; it is removed, with what
// it holds, when the test process ends.
std::string Make_Temp_Dir(const std::string &tag);

// Whole file as bytes; empty when it cannot be read.
std::string Read_File(const std::string &path);
void Write_File(const std::string &path, const std::string &bytes);

#endif

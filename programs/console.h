// Console utilities shared by the programs: warnings, line-oriented prompts with the "!" stop, small text
// helpers, and the processor-time Chronometer. Failures are thrown (Fail) and reported by main.
#ifndef LG_CONSOLE_H
#define LG_CONSOLE_H

#include <cstdio>
#include <ctime>

#include "failure_report.h"

// One console line: at most 79 characters and the terminating zero.
typedef char Char_Line[80];

// Writes the warning to standard error and waits for ENTER (a "!" line ends the program with status 0).
void Warning(const char *s);

// Prompts "\n  s =? " (when s is given), reads one line into the shared buffer and returns it; copies it
// to r (at least 80 characters) when r is given. A line of 80 or more characters is refused and asked
// for again. End of input fails (Error); a line starting with "!" exits 0.
char *Input_Line(const char *s, char *r);
void Pause();
int Input_Int(const char *s);
float Input_Float(const char *s);
// 1 for a line starting with 'y', 0 for one starting with 'n'; asks again otherwise.
int Input_Answer(const char *s);
// Asks for a file name until fopen succeeds; never returns null.
FILE *Open_File(const char *s, const char *mode);

void reverse(char *s);
// Decimal form of n; s holds at least 12 characters.
void itoa(int n, char *s);

// Writes the elapsed-time text of Chronometer::display for sc seconds to out.
void Display_Seconds(FILE *out, float sc, const char *s);

// Stopwatch of processor time accumulated over start-stop intervals.
class Chronometer {
public:
  Chronometer() : stat(0), mark(0), elp(0) {}
  void reset();
  void start(const char *s = nullptr);
  void stop();
  float read() const;
  void display(const char *s = nullptr) const;

private:
  int stat;     // 1 while running, 0 while stopped
  clock_t mark; // clock() at the last start
  clock_t elp;  // ticks of the completed intervals
};

#endif

// Warnings, console prompts and the small text helpers.
#include "console.h"

#include <cstdlib>
#include <cstring>

namespace {

Char_Line line; // the most recent line read from standard input

// Reads one line into `line`. Returns false when the line was too long for it (the rest is dropped).
bool Read_Into_Line() {
  int c = std::getchar();
  if (c == EOF) Fail("line could not be read from < stdin >");
  size_t n = 0;
  bool too_long = false;
  while (c != EOF && c != '\n') {
    if (n < sizeof(line) - 1)
      line[n++] = static_cast<char>(c);
    else
      too_long = true;
    c = std::getchar();
  }
  line[n] = 0;
  return !too_long;
}

void Show_Prompt(const char *s) {
  if (s != nullptr) {
    std::printf("\n  %s =? ", s);
    std::fflush(stdout);
  }
}

} // namespace

void Warning(const char *s) {
  std::fprintf(stderr, "\n\n\a -> Warning: %s", s);
  Pause();
}

namespace {

void Show_Question(const char *s) {
  std::printf("\n  %s? (y/n) -> ", s);
  std::fflush(stdout);
}

// Shows the prompt through show, reads one line into `line` (asking again, prompt included, while a line
// is too long for it), copies it to r when given, and ends the program on a line starting with "!".
char *Prompted_Line(void (*show)(const char *), const char *s, char *r) {
  show(s);
  // An over-long line is refused rather than cut: a cut name could open another file than the one typed.
  while (!Read_Into_Line() && line[0] != '!') {
    std::fputs("Input line too long (at most 79 characters): please repeat input.", stderr);
    show(s);
  }
  if (r != nullptr) std::memcpy(r, line, std::strlen(line) + 1);
  if (line[0] == '!') {
    std::fputs("\n Program terminated by user.\n", stderr);
    std::exit(0);
  }
  return line;
}

} // namespace

char *Input_Line(const char *s, char *r) { return Prompted_Line(Show_Prompt, s, r); }

void Pause() { Input_Line("Press ENTER to continue", nullptr); }

int Input_Int(const char *s) {
  for (;;) {
    int v;
    if (std::sscanf(Input_Line(s, nullptr), "%d", &v) == 1) return v;
    std::fputs("Invalid data: please repeat input.", stderr);
  }
}

float Input_Float(const char *s) {
  for (;;) {
    float v;
    if (std::sscanf(Input_Line(s, nullptr), "%f", &v) == 1) return v;
    std::fputs("Invalid data: please repeat input.", stderr);
  }
}

int Input_Answer(const char *s) {
  for (;;) {
    const char c = Prompted_Line(Show_Question, s, nullptr)[0];
    if (c == 'y') return 1;
    if (c == 'n') return 0;
    std::fputs("Please answer 'y' for 'yes' or 'n' for 'no'", stderr);
  }
}

FILE *Open_File(const char *s, const char *mode) {
  for (;;) {
    FILE *f = std::fopen(Input_Line(s, nullptr), mode);
    if (f != nullptr) return f;
    std::fputs("Cannot open file: repeat input or enter '!' to stop", stderr);
  }
}

void reverse(char *s) {
  size_t n = std::strlen(s);
  if (n < 2) return;
  for (size_t i = 0, j = n - 1; i < j; ++i, --j) {
    const char t = s[i];
    s[i] = s[j];
    s[j] = t;
  }
}

void itoa(int n, char *s) {
  // The magnitude is taken as unsigned so that the most negative int converts too.
  unsigned int m = n < 0 ? 0u - static_cast<unsigned int>(n) : static_cast<unsigned int>(n);
  int i = 0;
  do {
    s[i++] = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m > 0);
  if (n < 0) s[i++] = '-';
  s[i] = 0;
  reverse(s);
}

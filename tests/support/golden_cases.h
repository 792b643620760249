// The golden cases as tables: the compressed files of files.tsv (with the sequences they code) and the
// decodings of decodes.tsv, for every test that checks a path of the system against them.
#ifndef LG_TEST_GOLDEN_CASES_H
#define LG_TEST_GOLDEN_CASES_H

#include <ostream>
#include <string>
#include <vector>

struct Golden_File {
  std::string keyword; // sequence under frames/
  int first = 0;
  int last = 0;
  int bytes = 1;
  int smoothing = 0;
  std::string rate; // coded rate as written on the command line
  std::string file; // compressed file, relative to the golden directory
};

struct Golden_Decode {
  std::string file;          // compressed file, relative to the golden directory
  std::string rate;          // decoding rate as written on the command line
  std::string frames_sha256; // of the saved frames, concatenated in frame order
  std::string compare_text;  // expected compare output, relative to the golden directory
  std::string keyword;       // original sequence of the file
  int first = 0;
  int last = 0;
};

std::vector<Golden_File> Golden_Files();
std::vector<Golden_Decode> Golden_Decodes();
// A test name for a decoding: its compare file's name with every other character than a letter or a
// digit made "_".
std::string Golden_Decode_Name(const Golden_Decode &g);

// Short names in the test listing instead of the bytes of the records.
inline void PrintTo(const Golden_File &g, std::ostream *os) { *os << g.file; }
inline void PrintTo(const Golden_Decode &g, std::ostream *os) { *os << g.file << " at " << g.rate; }

#endif

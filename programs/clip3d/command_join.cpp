// clip3d join: parts made with --groups, in any order, into one clip file.
#include <chrono>

#include "clip_error.h"
#include "clip_io.h"
#include "commands.h"
#include "byte_source.h"
#include "output_file.h"

namespace clip3d {

int Run_Join(const Words &words) {
  const Arguments a(words, {{"force", false}});
  // Needs at least one part and OUT: a single word would leave nothing to join.
  if (a.positional().size() < 2) throw Usage_Error("usage: clip3d join PART... OUT [--force] [--quiet]");
  const auto start = std::chrono::steady_clock::now();
  const std::string &out = a.positional().back();
  Check_Writable(out, a.has("force")); // before the work
  // The last word is the output and the others are parts, so `a b out` gives names {a, b}. Each
  // name keeps the index of its bytes in `parts`, as Join_Clips takes the two lists side by side.
  const std::vector<std::string> names(a.positional().begin(), a.positional().end() - 1);
  std::vector<std::string> parts;
  for (const std::string &name : names) parts.push_back(Read_Whole_File(name));
  const std::string joined = Join_Clips(parts, names);
  Write_Output(out, joined, a.has("force"));
  Say_Summary(Summary_Text(Clip_Summary("joined", Clip_Decoder(joined, out), joined.size(), start)));
  return 0;
}

} // namespace clip3d

// clip3d join: parts made with --groups, in any order, into one clip file.
#include "clip_error.h"
#include "clip_io.h"
#include "commands.h"
#include "byte_source.h"
#include "output_file.h"

namespace clip3d {

int Run_Join(const Words &words) {
  const Arguments a(words, {{"force", false}});
  if (a.positional().size() < 2) throw Usage_Error("usage: clip3d join PART... OUT [--force]");
  const std::string &out = a.positional().back();
  Check_Writable(out, a.has("force")); // before the work
  const std::vector<std::string> names(a.positional().begin(), a.positional().end() - 1);
  std::vector<std::string> parts;
  for (const std::string &name : names) parts.push_back(Read_Whole_File(name));
  Write_Output(out, Join_Clips(parts, names), a.has("force"));
  return 0;
}

} // namespace clip3d

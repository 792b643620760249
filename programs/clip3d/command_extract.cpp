// clip3d extract: one group's stream of one plane, exactly the file enc3d writes, for dec3d.
#include <cctype>

#include "clip_error.h"
#include "clip_io.h"
#include "commands.h"
#include "group_state.h"
#include "output_file.h"

namespace clip3d {

namespace {

// Copies one plane's coded stream of one group out of a clip without decoding it. Run_Extract
// loads the clip, resolves the plane through Plane_Index, checks the group number against those
// the file holds, and writes what Extract_Stream returns.
int Plane_Index(const Video_Format &f, std::string name) {
  for (char &c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (int p = 0; p < f.planes(); ++p) {
    std::string own = Plane_Name(f, p);
    for (char &c : own) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Both names are upper-cased by now, so case does not matter; Y also selects plane 0 whatever
    // that plane is called.
    if (name == own || (p == 0 && name == "Y")) return p;
  }
  throw Usage_Error("--plane '" + name + "': this clip has " + (f.planes() == 1 ? "one plane, Y" : "planes Y, U and V"));
}

} // namespace

int Run_Extract(const Words &words) {
  const Arguments a(words, {{"plane", true}, {"force", false}});
  a.expect_positional(3, "clip3d extract IN N OUT [--plane Y|U|V] [--force] [--quiet]");
  const std::string &in = a.positional()[0], &out = a.positional()[2];
  Check_Writable(out, a.has("force")); // before the work
  const std::unique_ptr<Clip_Decoder> clip = Load_Clip(in);
  // Must precede bytes(), which on a remote clip has zero bytes wherever nothing was fetched.
  clip->fetch_rate(LG_RATE_ALL);
  const int plane = a.has("plane") ? Plane_Index(clip->format(), a.text("plane")) : 0;
  // Groups keep their clip-wide numbers in a part: first group 5 with 4 groups accepts 5 to 8.
  const long first = clip->info().first_group, last = first + static_cast<long>(clip->info().groups) - 1;
  char *end = nullptr;
  const long n = std::strtol(a.positional()[1].c_str(), &end, 10);
  // Trailing characters, as in 3x, are refused too.
  if (*end != '\0' || n < first || n > last)
    throw Usage_Error(Out_Of_Range("group", a.positional()[1],
                                   {static_cast<double>(first), static_cast<double>(last), true, false}) +
                      " (the groups " + in + " holds)");
  const std::string stream = Extract_Stream(clip->bytes(), static_cast<uint32_t>(n), plane, in);
  Write_Output(out, stream, a.has("force"));
  // group() counts from 0 within this file, so group 6 of a part starting at 5 is index 1.
  const lg_group_info g = clip->group(static_cast<uint32_t>(n - first));
  Say_Summary("clip3d: extracted " + Group_Name(g) + ", plane " + Plane_Name(clip->format(), plane) + ": " +
              Count_Of(stream.size(), "byte"));
  return 0;
}

} // namespace clip3d

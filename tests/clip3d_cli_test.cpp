// clip3d's conventions as a user meets them: bad input fails with status 1 and a message naming the
// file and what is wrong, leaving no output behind; an existing output is kept unless --force; a bad
// command line is status 2; '-' reads standard input and writes standard output.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "clip_fixture.h"
#include "lossy_gray/lossy_gray.h"

namespace {

// A 4:2:0 clip of 40 frames (groups of 16, 16 and 8) and its clip files at rate 0.5, made once:
// version 1 (whose layout the damage cases below aim at), version 2 and version 3, the default.
struct Fixture_Files {
  // These hold the files' bytes, not their paths, so each test can write or damage its own copy in
  // its own directory.
  std::string y4m, clip, clip_v2, clip_v3;
};

// The static local is filled by the lambda on the first call, so the three encodes run once for
// the test program however many tests ask. The checks inside are EXPECT because ASSERT returns
// without a value, which a lambda that returns the files cannot do.
const Fixture_Files &Fixture() {
  static const Fixture_Files files = [] {
    Fixture_Files f;
    f.y4m = Y4M_Bytes(Synthetic_Clip(33, 17, 40, 8, "420"));
    const std::string dir = Make_Temp_Dir("clip3d_cli_fixture");
    Write_File(dir + "/in.y4m", f.y4m);
    const Process_Result r =
        Run_Clip3d({"encode", "in.y4m", "c.clip", "--rate", "0.5", "--quiet", "--clip-version", "1"}, "", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    f.clip = Read_File(dir + "/c.clip");
    const Process_Result v2 =
        Run_Clip3d({"encode", "in.y4m", "c2.clip", "--rate", "0.5", "--quiet", "--clip-version", "2"}, "", dir);
    EXPECT_EQ(v2.status, 0) << v2.err;
    f.clip_v2 = Read_File(dir + "/c2.clip");
    const Process_Result v3 = Run_Clip3d({"encode", "in.y4m", "c3.clip", "--rate", "0.5", "--quiet"}, "", dir);
    EXPECT_EQ(v3.status, 0) << v3.err;
    f.clip_v3 = Read_File(dir + "/c3.clip");
    return f;
  }();
  return files;
}

// Reads four bytes, lowest first, by going from the last to the first: 10 01 00 00 in hexadecimal
// gives 0x110, or 272. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended
// into the higher bits.
uint32_t Little_Endian(const std::string &b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
  return v;
}

// Where group `g` (from 1) of a 3-plane clip file starts: after the header, the index and its CRC.
size_t Group_Offset(const std::string &clip, int g) {
  // An index entry is 20 bytes, with the three plane sizes starting 4 bytes into it. The fixture's
  // three groups therefore put the first group's data at 40 + 3 x 20 + 4 = 104.
  const size_t header = 40, entry = 4 + 3 * 4 + 4;
  const uint32_t groups = Little_Endian(clip, 32);
  size_t at = header + groups * entry + 4;
  // Groups lie one after another, so the start of group g is found by adding the plane sizes of
  // the groups before it. Entry i - 1 belongs to group i, as groups count from 1 and entries from
  // 0.
  for (int i = 1; i < g; ++i)
    for (int p = 0; p < 3; ++p) at += Little_Endian(clip, header + static_cast<size_t>(i - 1) * entry + 4 + 4 * p);
  return at;
}

// Where group `g` (from 1) of a version 2 or 3 clip file starts: its record, which starts with the
// version's marker.
size_t Group_Record_Offset(const std::string &clip, int g) {
  // The two versions mark their records differently; a file that contains "CLGL" is searched for
  // that marker, any other for "CLGR".
  const char *marker = clip.find("CLGL") != std::string::npos ? "CLGL" : "CLGR";
  size_t at = clip.find(marker);
  // Searching on from at + 1 steps past the marker just found; starting at it again would return
  // the same place.
  for (int i = 1; i < g; ++i) at = clip.find(marker, at + 1);
  return at;
}

// Takes the bytes by value, so the shared fixture is left intact. The exclusive or inverts one
// bit, so the byte differs from what it was whatever its value.
std::string Flip_Byte(std::string bytes, size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
  return bytes;
}

// A 5x4 image is an 11-byte header followed by 20 samples, 31 bytes in all. The case that keeps
// the first 20 bytes thus has a whole header and 9 of its 20 samples.
std::string Pgm(int width, int height) {
  return "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" +
         std::string(static_cast<size_t>(width * height), '\x80');
}

// Paths relative to the directory, subdirectories included, so that listings taken before and
// after a run can be compared as sets. Names are compared, not contents.
std::set<std::string> Listing(const std::string &dir) {
  std::set<std::string> names;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(dir))
    names.insert(entry.path().lexically_relative(dir).string());
  return names;
}

// One failing run. `named` must open the message right after the program's name, while `reason`
// may stand anywhere in it. stdin_bytes comes last and has a default so that the cases without
// piped input can leave it out.
struct Bad_Input {
  const char *what;
  std::vector<std::pair<std::string, std::string>> files; // written before the run
  std::vector<std::string> args;
  std::string named, reason; // both must appear in the message
  std::string stdin_bytes = "";
};

std::vector<Bad_Input> Bad_Inputs() {
  const Fixture_Files &f = Fixture();
  // The tail begins at the newline that ends the Y4M header line, so a case can put another header
  // in front of it and keep the real frames.
  const std::string y4m_tail = f.y4m.substr(f.y4m.find('\n'));
  const std::vector<std::string> encode_bad = {"encode", "bad.y4m", "out.clip", "--rate", "1"};
  const std::vector<std::string> encode_pgm = {"encode", "f%03d.pgm", "out.clip", "--rate", "1"};
  const std::vector<std::string> decode_bad = {"decode", "bad.clip", "out.y4m"};
  // Byte 10 lies within the 40-byte header, ahead of the index and the groups.
  const std::string clip_header_damaged = Flip_Byte(f.clip, 10);
  // Each damage is placed so that the message must name a particular part. Dropping 7 bytes of the
  // Y4M shortens its 40th frame. In version 3, 20 bytes before the third record is the end of
  // group 2, which must be reported as a damaged layer. Extracting group 2 still fails on damage
  // in group 1. For the missing PGM, f004 exists, so the gap at f003 cannot pass for the end of
  // the sequence.
  return {
      {"Y4M width of 0", {{"bad.y4m", "YUV4MPEG2 W0 H17 C420jpeg" + y4m_tail}}, encode_bad, "bad.y4m", "width"},
      {"Y4M header without a height", {{"bad.y4m", "YUV4MPEG2 W33 F25:1 C420jpeg" + y4m_tail}}, encode_bad, "bad.y4m",
       "width or height"},
      {"Y4M header line never ends", {{"bad.y4m", "YUV4MPEG2 W33 H17"}}, encode_bad, "bad.y4m", "cut short"},
      {"Y4M last frame cut short", {{"bad.y4m", f.y4m.substr(0, f.y4m.size() - 7)}}, encode_bad, "bad.y4m",
       "frame 40 cut short"},
      {"Y4M on standard input cut short", {}, {"encode", "-", "out.clip", "--rate", "1"}, "standard input",
       "frame 40 cut short", f.y4m.substr(0, f.y4m.size() - 7)},
      {"Y4M colour space 4:1:1", {{"bad.y4m", "YUV4MPEG2 W33 H17 C411" + y4m_tail}}, encode_bad, "bad.y4m",
       "colour space '411'"},
      {"Y4M colour space 4:2:0 at 17 bits", {{"bad.y4m", "YUV4MPEG2 W33 H17 C420p17" + y4m_tail}}, encode_bad,
       "bad.y4m", "colour space '420p17'"},
      {"PGM sequence with a frame missing",
       {{"f001.pgm", Pgm(5, 4)}, {"f002.pgm", Pgm(5, 4)}, {"f004.pgm", Pgm(5, 4)}}, encode_pgm, "f003.pgm", "missing"},
      {"PGM sequence with a frame of another size",
       {{"f001.pgm", Pgm(5, 4)}, {"f002.pgm", Pgm(4, 5)}, {"f003.pgm", Pgm(5, 4)}}, encode_pgm, "f002.pgm", "4x5"},
      {"PGM frame cut short", {{"f001.pgm", Pgm(5, 4)}, {"f002.pgm", Pgm(5, 4).substr(0, 20)}}, encode_pgm, "f002.pgm",
       "cut short"},
      {"clip file cut short in its last group", {{"bad.clip", f.clip.substr(0, f.clip.size() - 100)}}, decode_bad,
       "bad.clip", "cut short in group 3"},
      {"clip file cut short in its header", {{"bad.clip", f.clip.substr(0, 30)}}, decode_bad, "bad.clip", "cut short"},
      {"clip header damaged", {{"bad.clip", clip_header_damaged}}, decode_bad, "bad.clip", "damaged"},
      {"clip group 2 damaged, decoding", {{"bad.clip", Flip_Byte(f.clip, Group_Offset(f.clip, 2) + 50)}}, decode_bad,
       "bad.clip", "group 2 damaged"},
      {"clip group 3 damaged, cutting", {{"bad.clip", Flip_Byte(f.clip, Group_Offset(f.clip, 3))}},
       {"cut", "bad.clip", "out.clip", "--rate", "0.1"}, "bad.clip", "group 3 damaged"},
      {"clip group 1 damaged, extracting group 2", {{"bad.clip", Flip_Byte(f.clip, Group_Offset(f.clip, 1) + 9)}},
       {"extract", "bad.clip", "2", "out.cmp"}, "bad.clip", "group 1 damaged"},
      {"version 2 clip cut short in its last group", {{"bad.clip", f.clip_v2.substr(0, f.clip_v2.size() - 100)}},
       decode_bad, "bad.clip", "cut short in group 3"},
      {"version 2 clip cut short before its end index",
       {{"bad.clip", f.clip_v2.substr(0, f.clip_v2.find("CLIX"))}}, decode_bad, "bad.clip", "end index is missing"},
      {"version 2 group 2 damaged, decoding",
       {{"bad.clip", Flip_Byte(f.clip_v2, Group_Record_Offset(f.clip_v2, 2) + 90)}}, decode_bad, "bad.clip",
       "group 2 damaged"},
      {"version 2 group 3 record damaged, cutting",
       {{"bad.clip", Flip_Byte(f.clip_v2, Group_Record_Offset(f.clip_v2, 3) + 5)}},
       {"cut", "bad.clip", "out.clip", "--rate", "0.1"}, "bad.clip", "group 3 damaged"},
      {"version 3 clip cut short in its last group", {{"bad.clip", f.clip_v3.substr(0, f.clip_v3.size() - 100)}},
       decode_bad, "bad.clip", "cut short in group 3"},
      {"version 3 clip cut short before its end index",
       {{"bad.clip", f.clip_v3.substr(0, f.clip_v3.find("CLIX"))}}, decode_bad, "bad.clip", "end index is missing"},
      {"version 3 group 2 layer damaged, decoding",
       {{"bad.clip", Flip_Byte(f.clip_v3, Group_Record_Offset(f.clip_v3, 3) - 20)}}, decode_bad, "bad.clip",
       "group 2 damaged (layer "},
      {"version 3 group 3 layer table damaged, cutting",
       {{"bad.clip", Flip_Byte(f.clip_v3, Group_Record_Offset(f.clip_v3, 3) + 5)}},
       {"cut", "bad.clip", "out.clip", "--rate", "0.1"}, "bad.clip", "group 3 damaged"},
      {"not a clip file", {{"bad.clip", f.y4m}}, decode_bad, "bad.clip", "not a clip file"},
      {"clip larger than --max-samples allows", {{"c.clip", f.clip}}, {"decode", "c.clip", "out.y4m", "--max-samples",
       "100000"}, "c.clip", "above --max-samples"},
      {"input missing", {}, {"decode", "none.clip", "out.y4m"}, "none.clip", "No such file"},
      {"encode into a missing directory", {{"in.y4m", f.y4m}}, {"encode", "in.y4m", "nodir/out.clip", "--rate", "1"},
       "nodir/out.clip", "cannot create"},
      {"decode into a missing directory", {{"c.clip", f.clip}}, {"decode", "c.clip", "nodir/out.y4m"}, "nodir/out.y4m",
       "cannot create"},
      {"decode frames into a missing directory", {{"c.clip", f.clip}}, {"decode", "c.clip", "nodir/f%03d.pgm"},
       "nodir/f001.pgm", "cannot create"},
      {"decode frames onto an existing fifth frame", {{"c.clip", f.clip}, {"f005.pgm", Pgm(5, 4)}},
       {"decode", "c.clip", "f%03d.pgm"}, "f005.pgm", "exists"},
      {"cut into a missing directory", {{"c.clip", f.clip}}, {"cut", "c.clip", "nodir/out.clip", "--rate", "0.1"},
       "nodir/out.clip", "cannot create"},
      {"report CSV into a missing directory", {{"in.y4m", f.y4m}}, {"report", "in.y4m", "--rates", "0.1", "--csv",
       "nodir/r.csv"}, "nodir/r.csv", "cannot create"},
  };
}

} // namespace

TEST(Clip3d_Cli, BadInputFailsNamingTheFileAndLeavesNoOutput) {
  for (const Bad_Input &c : Bad_Inputs()) {
    SCOPED_TRACE(c.what);
    // Each case has a directory of its own, so files left by one run cannot change the listing or
    // the outcome of the next.
    const std::string dir = Make_Temp_Dir("clip3d_cli_bad");
    for (const auto &file : c.files) Write_File(dir + "/" + file.first, file.second);
    const std::set<std::string> before = Listing(dir);
    const Process_Result r = Run_Clip3d(c.args, c.stdin_bytes, dir);
    EXPECT_EQ(r.status, 1) << r.err;
    // rfind with position 0 can match only at the very start, which makes this a test that the
    // message begins with the program's name and then the file's.
    EXPECT_EQ(r.err.rfind("clip3d: " + c.named + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    // The sets must be equal, so an input that was removed fails the case as well as an output or
    // temporary file left behind. For the existing fifth frame this means that frames 1 to 4 must
    // not remain either.
    EXPECT_EQ(Listing(dir), before) << "output or temporary file left behind";
  }
}

TEST(Clip3d_Cli, ExistingOutputIsKeptUnlessForced) {
  const Fixture_Files &f = Fixture();
  // Each command that writes a file appears here, decode twice: to one Y4M file and to numbered
  // frames. For the pattern, the file in the way is the first frame's, taken001.pgm.
  const struct {
    std::vector<std::string> args;
    std::string taken; // the file the run writes first
  } runs[] = {
      {{"encode", "in.y4m", "taken", "--rate", "0.1", "--quiet"}, "taken"},
      {{"decode", "c.clip", "taken.y4m", "--quiet"}, "taken.y4m"},
      {{"decode", "c.clip", "taken%03d.pgm", "--quiet"}, "taken001.pgm"},
      {{"cut", "c.clip", "taken", "--rate", "0.1"}, "taken"},
      {{"extract", "c.clip", "2", "taken"}, "taken"},
      {{"join", "c.clip", "taken"}, "taken"},
      {{"report", "in.y4m", "--rates", "0.1", "--csv", "taken", "--quiet"}, "taken"},
  };
  for (const auto &run : runs) {
    const std::vector<std::string> &args = run.args;
    const std::string &taken = run.taken;
    SCOPED_TRACE(args[0] + " " + taken);
    const std::string dir = Make_Temp_Dir("clip3d_cli_taken");
    Write_File(dir + "/in.y4m", f.y4m);
    Write_File(dir + "/c.clip", f.clip);
    // A text that no command would write, so a later read tells whether the file was replaced.
    Write_File(dir + "/" + taken, "keep me");
    const Process_Result refused = Run_Clip3d(args, "", dir);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(taken + ": exists"), std::string::npos) << refused.err;
    // The status and message alone would not show that the file had been emptied or overwritten
    // before the refusal, so its contents are compared too.
    EXPECT_EQ(Read_File(dir + "/" + taken), "keep me");

    // The same command runs again in the same directory, with the kept file still in place, so
    // --force is the one difference between the refused run and the accepted one.
    std::vector<std::string> forced = args;
    forced.push_back("--force");
    const Process_Result r = Run_Clip3d(forced, "", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(Read_File(dir + "/" + taken), "keep me");
  }
}

TEST(Clip3d_Cli, BadCommandLinesAreStatusTwo) {
  // The list covers a missing or unknown command, missing words, values out of range, and options
  // that exclude each other, such as --quiet with --verbose. --rate-count is refused without
  // --log-rates, and also with a count of 1. Group 9 of the three-group clip counts as a usage
  // error too, although finding that out takes the file itself.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"frobnicate"},
      {"info"},
      {"encode", "in.y4m", "out.clip"},
      {"encode", "in.y4m", "out.clip", "--rate", "fast"},
      {"encode", "in.y4m", "out.clip", "--rate", "-1"},
      {"encode", "in.y4m", "out.clip", "--rate", "1", "--threads", "0"},
      {"encode", "in.y4m", "out.clip", "--rate", "1", "--smoothing", "8"},
      {"encode", "in.y4m", "out.clip", "--rate", "1", "--allocation", "even"},
      {"encode", "in.y4m", "out.clip", "--rate", "1", "--groups", "3-1"},
      {"encode", "in.y4m", "out.clip", "--rate", "1", "--colour"},
      {"encode", "in.y4m", "out.clip", "--rate", "1", "--fps-mode", "vfr"},
      {"encode", "in.y4m", "out.clip", "--rate", "1", "--quiet", "--verbose"},
      {"decode", "c.clip", "out.y4m", "--fill", "flat"},
      {"decode", "c.clip", "out.y4m", "--partial", "--fill", "black"},
      {"encode", "in.y4m", "out.clip", "--rate"},
      {"encode", "f%d%d.pgm", "out.clip", "--rate", "1"},
      {"decode", "c.clip"},
      {"decode", "c.clip", "out.txt"},
      {"cut", "c.clip", "out.clip"},
      {"extract", "c.clip", "9", "out.cmp"},
      {"extract", "c.clip", "1", "out.cmp", "--plane", "W"},
      {"join", "c.clip"},
      {"report", "in.y4m", "--rates", "0,1"},
      {"report", "in.y4m", "--rates", "1", "--log-rates", "1"},
      {"report", "in.y4m", "--rate-count", "5"},
      {"report", "in.y4m", "--log-rates", "1", "--rate-count", "1"},
      {"report", "in.y4m", "--clip-version", "4"},
      {"encode", "in.y4m", "out.clip", "--rate", "1", "--clip-version", "4"},
      {"info", "c.clip", "--rate", "-1"},
  };
  // The inputs named in the commands really exist here; otherwise a run could fail with status 1
  // for a missing file and hide whether the command line was refused.
  const std::string dir = Make_Temp_Dir("clip3d_cli_usage");
  Write_File(dir + "/in.y4m", Fixture().y4m);
  Write_File(dir + "/c.clip", Fixture().clip);
  const std::set<std::string> before = Listing(dir);
  for (const std::vector<std::string> &args : bad) {
    // The words are joined for the trace, so a failure shows which command line it was; the first
    // case, with no words, gives an empty one.
    std::string line;
    for (const std::string &w : args) line += w + " ";
    SCOPED_TRACE(line);
    const Process_Result r = Run_Clip3d(args, "", dir);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("Try 'clip3d --help'"), std::string::npos) << r.err;
  }
  // One directory serves all the cases, and a single comparison at the end is enough, since none
  // of them may create anything.
  EXPECT_EQ(Listing(dir), before);
}

TEST(Clip3d_Cli, HelpAndVersionGoToStandardOutput) {
  const struct {
    const char *word, *shows;
  } asks[] = {{"--help", "usage: clip3d COMMAND"}, {"-h", "usage: clip3d COMMAND"}, {"--version", "clip file version 1"}};
  // The request follows "encode", which lacks its files and its rate: help and version must be
  // answered before those are missed, with status 0 and nothing on standard error.
  for (const auto &ask : asks) {
    const Process_Result r = Run_Clip3d({"encode", ask.word});
    EXPECT_EQ(r.status, 0) << ask.word;
    EXPECT_NE(r.out.find(ask.shows), std::string::npos) << ask.word;
    EXPECT_EQ(r.err, "") << ask.word;
  }
  // The program's version is the library's.
  EXPECT_EQ(Run_Clip3d({"--version"}).out.rfind(std::string("clip3d ") + lg_version_string() + " (", 0), 0u);
}

TEST(Clip3d_Cli, DashIsStandardInputAndOutput) {
  const Fixture_Files &f = Fixture();
  const std::string dir = Make_Temp_Dir("clip3d_cli_dash");
  Write_File(dir + "/c.clip", f.clip);
  const Process_Result enc = Run_Clip3d({"encode", "-", "piped.clip", "--rate", "0.5"}, f.y4m, dir);
  ASSERT_EQ(enc.status, 0) << enc.err;
  // Equality holds only if encoding the same frames twice gives the same bytes, so this also fails
  // when the encoder's output varies from run to run. EXPECT_TRUE on the comparison keeps a
  // failure from printing both binary files.
  EXPECT_TRUE(Read_File(dir + "/piped.clip") == f.clip_v3); // the default version, as from a file

  const Process_Result to_file = Run_Clip3d({"decode", "c.clip", "out.y4m"}, "", dir);
  ASSERT_EQ(to_file.status, 0) << to_file.err;
  const Process_Result to_stdout = Run_Clip3d({"decode", "c.clip", "-"}, "", dir);
  ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
  // Standard output must hold the video and nothing else; a message written there would break the
  // match with the file. That is why the summary is looked for on standard error below.
  EXPECT_TRUE(to_stdout.out == Read_File(dir + "/out.y4m"));
  // No progress line off a terminal: the summary line alone.
  EXPECT_EQ(to_stdout.err.find('\r'), std::string::npos) << to_stdout.err;
  // A position of 0 means the summary opens standard error, so nothing was written before it.
  EXPECT_EQ(to_stdout.err.find("clip3d: decoded 40 frames"), 0u) << to_stdout.err;
}

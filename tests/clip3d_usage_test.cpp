// clip3d as a user runs it: the source's metadata back from a clip, '-' for a clip wherever one is read
// or joined, decoding with no rate or one above the coded rate, the summary line, the dec3d command info
// gives for an extracted stream, and the layers and read sizes info gives for a version 3 clip.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

#include "clip_fixture.h"
#include "text_split.h"

namespace {

std::string Header_Line(const std::string &y4m) { return y4m.substr(0, y4m.find('\n')); }

// The Y4M stream of a synthetic clip whose header says `tags` after the colour space.
std::string Tagged_Y4M(const std::string &colour_space, const std::string &tags) {
  std::string y4m = Y4M_Bytes(Synthetic_Clip(33, 17, 20, 8, "420"));
  const size_t end = y4m.find('\n');
  const size_t c = y4m.find(" C");
  return y4m.substr(0, c) + " C" + colour_space + tags + y4m.substr(end);
}

TEST(Clip3d_Usage, Y4MTagsSurviveEncodeAndDecode) {
  const std::string dir = Make_Temp_Dir("clip3d_usage_tags");
  // Every tag the input says comes back as it was (siting through the 4:2:0 name).
  const struct {
    const char *colour_space, *tags;
    const char *interlacing_aspect;
  } cases[] = {
      {"420mpeg2", " XCOLORRANGE=LIMITED", " It A7:9"},
      {"420paldv", " XCOLORRANGE=FULL XCAMERA=left", " Ib A16:15"},
      {"420jpeg", "", " Ip A1:1"},
  };
  for (const auto &c : cases) {
    std::string y4m = Tagged_Y4M(c.colour_space, c.tags);
    const size_t ip = y4m.find(" Ip A1:1");
    y4m.replace(ip, 8, c.interlacing_aspect);
    Write_File(dir + "/in.y4m", y4m);
    Process_Result r = Run_Clip3d({"encode", "in.y4m", "c.clip", "--rate", "1", "--quiet", "--force"}, "", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    r = Run_Clip3d({"decode", "c.clip", "-", "--quiet"}, "", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Header_Line(r.out), Header_Line(y4m));
    // Through a lossless video file and back into a clip, the tags such a file holds.
    r = Run_Clip3d({"decode", "c.clip", "v.mkv", "--quiet", "--force"}, "", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    r = Run_Clip3d({"encode", "v.mkv", "v.clip", "--rate", "1", "--quiet", "--force"}, "", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    r = Run_Clip3d({"decode", "v.clip", "-", "--quiet"}, "", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = Header_Line(y4m);
    const size_t other = expected.find(" XCAMERA");
    if (other != std::string::npos) expected.erase(other); // a Y4M extension no video file keeps
    EXPECT_EQ(Header_Line(r.out), expected) << c.colour_space;
  }
}

TEST(Clip3d_Usage, EveryCommandReadsAClipFromStandardInput) {
  const std::string dir = Make_Temp_Dir("clip3d_usage_pipes");
  Write_File(dir + "/in.y4m", Y4M_Bytes(Synthetic_Clip(33, 17, 40, 8, "420")));
  ASSERT_EQ(Run_Clip3d({"encode", "in.y4m", "c.clip", "--rate", "0.5", "--quiet"}, "", dir).status, 0);
  for (const char *part : {"1-1", "2-"})
    ASSERT_EQ(Run_Clip3d({"encode", "in.y4m", std::string("p") + part + ".clip", "--rate", "0.5", "--quiet",
                          "--groups", part}, "", dir).status, 0);
  const std::string clip = Read_File(dir + "/c.clip");
  const struct {
    std::vector<std::string> from_file, from_pipe;
  } cases[] = {
      {{"decode", "c.clip", "-", "--quiet"}, {"decode", "-", "-", "--quiet"}},
      {{"cut", "c.clip", "-", "--rate", "0.25"}, {"cut", "-", "-", "--rate", "0.25"}},
      {{"test", "c.clip"}, {"test", "-"}},
  };
  for (const auto &c : cases) {
    const Process_Result file = Run_Clip3d(c.from_file, "", dir), pipe = Run_Clip3d(c.from_pipe, clip, dir);
    ASSERT_EQ(file.status, 0) << file.err;
    ASSERT_EQ(pipe.status, 0) << c.from_pipe[0] << ": " << pipe.err;
    std::string expected = file.out;
    const size_t name = expected.find("c.clip");
    if (name != std::string::npos) expected.replace(name, 6, "standard input"); // test names the clip
    EXPECT_TRUE(pipe.out == expected) << c.from_pipe[0] << "\n" << pipe.out;
  }
  const Process_Result info = Run_Clip3d({"info", "-"}, clip, dir);
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("frames:     40 in 3 groups"), std::string::npos) << info.out;
  const Process_Result join = Run_Clip3d({"join", "p2-.clip", "p1-1.clip", "-"}, "", dir);
  ASSERT_EQ(join.status, 0) << join.err;
  EXPECT_TRUE(join.out == clip);
}

TEST(Clip3d_Usage, NoRateOrOneAboveTheCodedRateDecodesEverything) {
  const std::string dir = Make_Temp_Dir("clip3d_usage_rates");
  Write_File(dir + "/in.y4m", Y4M_Bytes(Synthetic_Clip(33, 17, 20, 8, "mono")));
  ASSERT_EQ(Run_Clip3d({"encode", "in.y4m", "c.clip", "--rate", "0.5", "--quiet"}, "", dir).status, 0);
  const Process_Result at_coded = Run_Clip3d({"decode", "c.clip", "-", "--rate", "0.5", "--quiet"}, "", dir);
  const Process_Result no_rate = Run_Clip3d({"decode", "c.clip", "-", "--quiet"}, "", dir);
  const Process_Result above = Run_Clip3d({"decode", "c.clip", "-", "--rate", "3"}, "", dir);
  ASSERT_EQ(at_coded.status, 0) << at_coded.err;
  ASSERT_EQ(no_rate.status, 0) << no_rate.err;
  ASSERT_EQ(above.status, 0) << above.err;
  EXPECT_TRUE(no_rate.out == at_coded.out);
  EXPECT_TRUE(above.out == at_coded.out);
  EXPECT_NE(above.err.find("note: c.clip: coded at 0.500000 bits per pixel, below --rate 3.000000"), std::string::npos)
      << above.err;
  EXPECT_EQ(no_rate.err, ""); // no note without a rate, and --quiet
}

TEST(Clip3d_Usage, SummaryLineSaysWhatWasDoneUnlessQuiet) {
  const std::string dir = Make_Temp_Dir("clip3d_usage_summary");
  Write_File(dir + "/in.y4m", Y4M_Bytes(Synthetic_Clip(33, 17, 40, 8, "420")));
  Process_Result r = Run_Clip3d({"encode", "in.y4m", "c.clip", "--rate", "0.5"}, "", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string size = std::to_string(Read_File(dir + "/c.clip").size());
  EXPECT_EQ(r.err.find("clip3d: encoded 40 frames in 3 groups, " + size + " bytes, rate "), 0u) << r.err;
  for (const char *word : {"bits per luma pixel", " s, ", " fps\n"}) EXPECT_NE(r.err.find(word), std::string::npos) << r.err;
  ASSERT_EQ(Run_Clip3d({"encode", "in.y4m", "p1.clip", "--rate", "0.5", "--groups", "1-1", "--quiet"}, "", dir).status, 0);
  ASSERT_EQ(Run_Clip3d({"encode", "in.y4m", "p2.clip", "--rate", "0.5", "--groups", "2-", "--quiet"}, "", dir).status, 0);
  // Every command that makes or checks a clip ends with its line; --quiet leaves standard error empty.
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"decode", "c.clip", "out.y4m", "--force"}, "clip3d: decoded 40 frames in 3 groups, "},
      {{"cut", "c.clip", "cut.clip", "--rate", "0.25", "--force"}, "clip3d: cut 40 frames in 3 groups, "},
      {{"join", "p2.clip", "p1.clip", "joined.clip", "--force"}, "clip3d: joined 40 frames in 3 groups, "},
      {{"extract", "c.clip", "3", "g.cmp", "--plane", "V", "--force"}, "clip3d: extracted group 3 (frames 33 to 40), plane V: "},
      {{"test", "c.clip"}, "clip3d: tested 40 frames in 3 groups, " + size + " bytes"},
  };
  for (const auto &c : cases) {
    r = Run_Clip3d(c.args, "", dir);
    ASSERT_EQ(r.status, 0) << c.args[0] << r.err;
    EXPECT_EQ(r.err.find(c.line), 0u) << r.err;
    EXPECT_EQ(r.err.back(), '\n') << r.err;
    std::vector<std::string> quiet = c.args;
    quiet.push_back("--quiet");
    EXPECT_EQ(Run_Clip3d(quiet, "", dir).err, "") << c.args[0];
  }
  EXPECT_EQ(Run_Clip3d({"encode", "in.y4m", "c.clip", "--rate", "0.5", "--force", "--quiet"}, "", dir).err, "");
  EXPECT_NE(Run_Clip3d({"decode", "c.clip", "out.y4m", "--rate", "0.25", "--force"}, "", dir).err.find("rate 0.25"),
            std::string::npos);

  // One of anything is said in the singular.
  Write_File(dir + "/one.y4m", Y4M_Bytes(Synthetic_Clip(33, 17, 1, 8, "420")));
  r = Run_Clip3d({"encode", "one.y4m", "one.clip", "--rate", "0.5"}, "", dir);
  EXPECT_EQ(r.err.find("clip3d: encoded 1 frame in 1 group, "), 0u) << r.err;
  r = Run_Clip3d({"test", "one.clip"}, "", dir);
  EXPECT_NE(r.out.find("OK (1 of 1 group whole)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("group 1 (frame 1): whole"), std::string::npos) << r.out;
}

TEST(Clip3d_Usage, QuietSilencesNotes) {
  const std::string dir = Make_Temp_Dir("clip3d_usage_quiet_notes");
  Write_File(dir + "/in.y4m", Y4M_Bytes(Synthetic_Clip(33, 17, 20, 8, "420")));
  ASSERT_EQ(Run_Clip3d({"encode", "in.y4m", "c.clip", "--rate", "0.5", "--quiet"}, "", dir).status, 0);
  // A rate above the coded one is a note; so is a frame rate that --fps replaces.
  const std::vector<std::string> noted[] = {{"decode", "c.clip", "out.y4m", "--rate", "3", "--force"},
                                            {"encode", "in.y4m", "d.clip", "--rate", "0.5", "--fps", "30", "--force"}};
  for (const std::vector<std::string> &args : noted) {
    EXPECT_NE(Run_Clip3d(args, "", dir).err.find("clip3d: note: "), std::string::npos) << args[0];
    std::vector<std::string> quiet = args;
    quiet.push_back("--quiet");
    const Process_Result r = Run_Clip3d(quiet, "", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << args[0];
  }
}

// The samples of a raster file dec3d writes (8 bits), cropped to width x height.
std::vector<uint16_t> Raster_Samples(const std::string &bytes, int width, int height) {
  auto word = [&](int i) {
    uint32_t v = 0;
    for (int b = 0; b < 4; ++b) v = (v << 8) | static_cast<unsigned char>(bytes[static_cast<size_t>(4 * i + b)]);
    return v;
  };
  const size_t padded_width = word(1), start = 32 + word(7);
  std::vector<uint16_t> samples;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      samples.push_back(static_cast<unsigned char>(bytes[start + static_cast<size_t>(y) * padded_width + static_cast<size_t>(x)]));
  return samples;
}

TEST(Clip3d_Usage, InfoGivesTheDec3dCommandThatDecodesAnExtractedStreamAsClip3dDoes) {
  const std::string dir = Make_Temp_Dir("clip3d_usage_dec3d");
  const Test_Clip source = Synthetic_Clip(33, 17, 20, 8, "420"); // a full group and one of 4 frames
  Write_File(dir + "/in.y4m", Y4M_Bytes(source));
  ASSERT_EQ(Run_Clip3d({"encode", "in.y4m", "c.clip", "--rate", "0.7", "--quiet"}, "", dir).status, 0);
  Process_Result r = Run_Clip3d({"decode", "c.clip", "-", "--quiet"}, "", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const Test_Clip decoded = Parse_Test_Y4M(r.out);
  const Process_Result info = Run_Clip3d({"info", "c.clip"}, "", dir);
  ASSERT_EQ(info.status, 0) << info.err;
  std::istringstream lines(info.out);
  std::string line;
  int commands = 0;
  while (std::getline(lines, line)) {
    // "  clip3d extract c.clip G gG_P.cmp --plane P && dec3d -s gG_P.cmp gG_P 1 16 RATE"
    std::istringstream words(line);
    std::string w0, w1, clip, group, stream, option, plane, and_then, dec3d, save, in, keyword, first, last, rate;
    if (!(words >> w0 >> w1 >> clip >> group >> stream >> option >> plane >> and_then >> dec3d >> save >> in >> keyword >>
          first >> last >> rate) || w0 != "clip3d" || dec3d != "dec3d")
      continue;
    ++commands;
    r = Run_Clip3d({"extract", "c.clip", group, stream, "--plane", plane}, "", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    r = Run_Process({DEC3D_PATH, "-s", in, keyword, first, last, rate}, "", dir);
    ASSERT_EQ(r.status, 0) << line << r.out;
    const int p = plane == "Y" ? 0 : plane == "U" ? 1 : 2;
    const size_t group_first = 16 * (std::stoul(group) - 1);
    for (size_t t = group_first; t < decoded.frames.size() && t < group_first + 16; ++t) {
      char name[16];
      std::snprintf(name, sizeof name, "R%03zu", t - group_first + 1);
      EXPECT_EQ(Raster_Samples(Read_File(dir + "/" + keyword + name), Test_Plane_Width(source, p),
                               Test_Plane_Height(source, p)),
                decoded.frames[t][static_cast<size_t>(p)])
          << line << " frame " << t;
    }
  }
  EXPECT_EQ(commands, 6) << info.out; // 2 groups x 3 planes
}

// info of a version 3 clip: each group's layers and the head of its record; with --rate R the bytes
// of each record a read at R takes: all of it at the coded rate, and at a lower one its head and the
// layer bytes that a decode at R reads. An older version has no layers, and says that a read takes
// each whole record.
TEST(Clip3d_Usage, InfoShowsTheLayersAndTheBytesAReadTakes) {
  const std::string dir = Make_Temp_Dir("clip3d_usage_layers");
  Write_File(dir + "/in.y4m", Y4M_Bytes(Synthetic_Clip(96, 64, 32, 8, "420"))); // 2 groups of several layers
  ASSERT_EQ(Run_Clip3d({"encode", "in.y4m", "c.clip", "--rate", "0.8", "--quiet"}, "", dir).status, 0);
  // Each group row: group frames rate bytes (Y U V bytes) (Y U V rates) bits/pel layers head [at R].
  struct Row {
    uint64_t bytes, layers, head, at;
  };
  const auto rows = [&](const std::string &rate) {
    std::vector<std::string> args = {"info", "c.clip"};
    if (!rate.empty()) args.insert(args.end(), {"--rate", rate});
    const Process_Result r = Run_Clip3d(args, "", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("(clip file version 3)"), std::string::npos) << r.out;
    std::vector<Row> found;
    for (const std::string &line : Split(r.out, '\n')) {
      std::vector<std::string> cells;
      for (const std::string &cell : Split(line, ' '))
        if (!cell.empty()) cells.push_back(cell);
      if (cells.size() < 13 || (cells[0] != "1" && cells[0] != "2")) continue;
      found.push_back({std::stoull(cells[3]), std::stoull(cells[11]), std::stoull(cells[12]),
                       cells.size() > 13 ? std::stoull(cells[13]) : 0});
    }
    EXPECT_EQ(found.size(), 2u) << r.out;
    return found;
  };
  for (const Row &g : rows("")) {
    EXPECT_GT(g.layers, 1u);
    EXPECT_GT(g.head, 0u);
  }
  for (const Row &g : rows("0.8")) EXPECT_EQ(g.at, g.head + g.bytes);
  uint64_t layer_bytes = 0;
  for (const Row &g : rows("0.1")) {
    EXPECT_GT(g.at, g.head);
    EXPECT_LT(g.at * 4, g.head + g.bytes);
    layer_bytes += g.at - g.head;
  }
  // A decode at 0.1 reads those layer bytes (to within the last few of each plane's share).
  const Process_Result decode = Run_Clip3d({"decode", "c.clip", "out.y4m", "--rate", "0.1"}, "", dir);
  ASSERT_EQ(decode.status, 0) << decode.err;
  const size_t after = decode.err.find("2 groups, ");
  ASSERT_NE(after, std::string::npos) << decode.err;
  const uint64_t read = std::stoull(decode.err.substr(after + 10));
  EXPECT_LE(read, layer_bytes);
  EXPECT_GE(read + 16 * 3 * 2, layer_bytes) << decode.err;

  ASSERT_EQ(Run_Clip3d({"encode", "in.y4m", "c2.clip", "--rate", "0.8", "--clip-version", "2", "--quiet"}, "", dir).status, 0);
  const Process_Result v2 = Run_Clip3d({"info", "c2.clip", "--rate", "0.1"}, "", dir);
  ASSERT_EQ(v2.status, 0) << v2.err;
  EXPECT_EQ(v2.out.find(" layers "), std::string::npos) << v2.out;
  EXPECT_NE(v2.out.find("a read at any rate fetches all of\nit"), std::string::npos) << v2.out;
}

} // namespace

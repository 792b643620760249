// Y4M parsing and writing: the header forms FFmpeg writes, sample byte order, and every malformed
// stream ending in a Clip_Error rather than a crash.
#include <gtest/gtest.h>

#include "clip_error_text.h"
#include "y4m_format.h"

using namespace clip3d;

namespace {

// Parses a header given without its newline, which is added here because the reader takes a header
// without one as cut short. The reader's constructor does the parsing, so the format is ready
// before any frame is read.
Video_Format Header_Format(const std::string &header) {
  const std::string bytes = header + "\n";
  Memory_Source source(bytes);
  Y4M_Reader reader(source, "t.y4m");
  return reader.format();
}

// Reads the whole stream.
std::string Error_Of(const std::string &bytes) {
  // Gives the message of the Clip_Error, or an empty string if the stream reads to its end. Header
  // errors come from the constructor and frame errors from next(), so both run inside the guarded
  // function.
  return Clip_Error_Text([&] {
    Memory_Source source(bytes);
    Y4M_Reader reader(source, "t.y4m");
    Frame frame = Blank_Frame(reader.format());
    while (reader.next(frame)) {
    }
  });
}

} // namespace

TEST(Y4M_Header, ReadsTheFormsFFmpegWrites) {
  struct Case {
    const char *header;
    int width, height, depth;
    Chroma chroma;
    uint32_t num, den;
  } cases[] = {
      {"YUV4MPEG2 W33 H17 F25:1 Ip A1:1 Cmono XCOLORRANGE=FULL", 33, 17, 8, Chroma::mono, 25, 1},
      {"YUV4MPEG2 W33 H17 F25:1 Ip A1:1 Cmono16 XCOLORRANGE=FULL", 33, 17, 16, Chroma::mono, 25, 1},
      {"YUV4MPEG2 W176 H144 F30000:1001 Ip A1:1 C420jpeg XYSCSS=420JPEG", 176, 144, 8, Chroma::c420, 30000, 1001},
      {"YUV4MPEG2 W1 H1 F25:1 C420p16 XYSCSS=420P16", 1, 1, 16, Chroma::c420, 25, 1},
      {"YUV4MPEG2 W8 H8 F50:1 C420p10 XYSCSS=420P10", 8, 8, 10, Chroma::c420, 50, 1},
      {"YUV4MPEG2 W8 H8 F25:1 C420mpeg2", 8, 8, 8, Chroma::c420, 25, 1},
      {"YUV4MPEG2 W8 H8 F25:1 C422", 8, 8, 8, Chroma::c422, 25, 1},
      {"YUV4MPEG2 W8 H8 F25:1 C444p16", 8, 8, 16, Chroma::c444, 25, 1},
      {"YUV4MPEG2 H9 W7", 7, 9, 8, Chroma::c420, 25, 1}, // no C: 4:2:0; no F: 25 fps
  };
  for (const Case &c : cases) {
    // Names the header in each failure, as the checks in the loop have the same line numbers for
    // every case.
    SCOPED_TRACE(c.header);
    const Video_Format f = Header_Format(c.header);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    EXPECT_EQ(f.depth, c.depth);
    EXPECT_EQ(f.chroma, c.chroma);
    EXPECT_EQ(f.rate_num, c.num);
    EXPECT_EQ(f.rate_den, c.den);
  }
}

TEST(Y4M_Header, RefusesBrokenAndUnsupportedHeaders) {
  // Width 9000 is a plain number beyond the largest size taken, while 99999999999 does not even
  // fit 32 bits; both get the same message. 8-bit gray is spelled Cmono, so Cmono8 is refused. The
  // 5000 characters exceed the limit the reader sets on a line.
  struct Case {
    std::string bytes;
    const char *message;
  } cases[] = {
      {"", "stream header cut short"},
      {"YUV4MPEG2 W8 H8", "stream header cut short"},
      {"RIFF W8 H8\n", "not a Y4M stream"},
      {"YUV4MPEG2 H8 F25:1\n", "lacks the frame width"},
      {"YUV4MPEG2 W0 H8\n", "bad Y4M width"},
      {"YUV4MPEG2 W8 H-3\n", "bad Y4M height"},
      {"YUV4MPEG2 W9000 H8\n", "bad Y4M width"},
      {"YUV4MPEG2 W99999999999 H8\n", "bad Y4M width"},
      {"YUV4MPEG2 W8 H8 F25\n", "bad Y4M frame rate"},
      {"YUV4MPEG2 W8 H8 F25:0\n", "bad Y4M frame rate"},
      {"YUV4MPEG2 W8 H8 C411\n", "unsupported Y4M colour space '411'"},
      {"YUV4MPEG2 W8 H8 C420p17\n", "unsupported Y4M colour space"},
      {"YUV4MPEG2 W8 H8 Cmono8\n", "unsupported Y4M colour space"},
      {"YUV4MPEG2 W8 H8 C" + std::string(5000, 'x') + "\n", "line is too long"},
  };
  for (const Case &c : cases) {
    // Cut to 40 characters because one case is over 5000 long.
    SCOPED_TRACE(c.bytes.substr(0, 40));
    const std::string message = Error_Of(c.bytes);
    // The message must name the stream, using the name given to the reader.
    EXPECT_NE(message.find("t.y4m: "), std::string::npos) << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

TEST(Y4M_Frames, WrittenFramesReadBackWithTheirSamples) {
  // These cover every chroma layout, with samples of one byte and of two.
  for (const char *cs : {"mono", "mono16", "420jpeg", "420p16", "422", "444p10"}) {
    SCOPED_TRACE(cs);
    const Video_Format f = Header_Format(std::string("YUV4MPEG2 W5 H3 F24:1 C") + cs);
    std::vector<Frame> frames(2, Blank_Frame(f));
    // The three multipliers make the samples depend on position, plane and frame, so a swapped
    // plane or frame shows up. The mask keeps them within the depth: at 8 bits, i = p = t = 1
    // gives 9027 & 255 = 67.
    for (size_t t = 0; t < frames.size(); ++t)
      for (size_t p = 0; p < frames[t].planes.size(); ++p)
        for (size_t i = 0; i < frames[t].planes[p].size(); ++i)
          frames[t].planes[p][i] = static_cast<uint16_t>((i * 977 + p * 131 + t * 7919) & f.max_value());
    std::string bytes = Y4M_Header(f);
    for (const Frame &frame : frames) bytes += Y4M_Frame(f, frame);
    Memory_Source source(bytes);
    Y4M_Reader reader(source, "t.y4m");
    EXPECT_TRUE(reader.format().same_frames(f));
    Frame frame = Blank_Frame(f);
    for (const Frame &expected : frames) {
      ASSERT_TRUE(reader.next(frame));
      EXPECT_EQ(frame.planes, expected.planes);
    }
    // A stream that stops right after a whole frame has ended normally: next() returns false and
    // does not throw.
    EXPECT_FALSE(reader.next(frame));
  }
}

TEST(Y4M_Frames, SixteenBitSamplesAreLittleEndianAndChromaRoundsUp) {
  const Video_Format f = Header_Format("YUV4MPEG2 W3 H3 F25:1 C420p16");
  // A side of 3 halves to 1.5 and rounds up to 2.
  EXPECT_EQ(f.plane_width(1), 2);
  EXPECT_EQ(f.plane_height(2), 2);
  Frame frame = Blank_Frame(f);
  frame.planes[0][0] = 0x1234;
  // The last sample of the last plane, since the chroma planes are 2x2. It must therefore end the
  // frame's bytes.
  frame.planes[2][3] = 0xfedc;
  const std::string bytes = Y4M_Frame(f, frame);
  // 6 bytes of "FRAME\n", then 9 luma and 4 + 4 chroma samples of two bytes each: 40 in all.
  ASSERT_EQ(bytes.size(), 6 + 2 * (9 + 4 + 4));
  EXPECT_EQ(bytes.substr(6, 2), std::string("\x34\x12"));
  EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string("\xdc\xfe"));
}

TEST(Y4M_Frames, SamplesAboveTheDepthAreWrittenAsItsMaximum) {
  const Video_Format f = Header_Format("YUV4MPEG2 W1 H1 F25:1 Cmono10");
  Frame frame = Blank_Frame(f);
  // The largest 10-bit value is 1023, written as ff 03. Merely cutting off the high bits would
  // give 5000 & 1023 = 904 instead.
  frame.planes[0][0] = 5000;
  EXPECT_EQ(Y4M_Frame(f, frame), std::string("FRAME\n\xff\x03", 8));
}

TEST(Y4M_Frames, RefusesFramesCutShortOrWithoutMarker) {
  const std::string header = "YUV4MPEG2 W4 H2 F25:1 Cmono\n";
  // A 4x2 gray picture is 8 bytes, so this is one whole frame.
  const std::string frame = "FRAME\n" + std::string(8, 'a');
  // Frames are counted from 1 in the messages. A stream that ends inside the marker ("FRA") counts
  // as cut short, while a complete line that is not the marker, such as FRAMEX, is a wrong start.
  struct Case {
    std::string bytes;
    const char *message;
  } cases[] = {
      {header + frame + "FRAME\n" + std::string(7, 'a'), "frame 2 cut short"},
      {header + frame + "FRA", "frame 2 cut short"},
      {header + "FRAMEX\n" + std::string(8, 'a'), "frame 1 does not start with FRAME"},
      {header + "JUNK\n", "frame 1 does not start with FRAME"},
      {header + "F" + std::string(5000, 'R'), "line is too long"},
  };
  for (const Case &c : cases) {
    const std::string message = Error_Of(c.bytes);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
  // Parameters after the marker and a space are allowed, so both frames are read without an error.
  EXPECT_EQ(Error_Of(header + frame + "FRAME Ixyz\n" + std::string(8, 'b')), "");
}

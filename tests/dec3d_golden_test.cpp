// dec3d against the golden decodings: the frames that the save form writes and the text that the compare
// form prints must match, byte for byte, what an independent implementation of the format produced.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "decoder_runs.h"
#include "golden_cases.h"
#include "process_runner.h"
#include "sha256.h"

namespace {

class Dec3dGolden : public testing::TestWithParam<Golden_Decode> {};

TEST_P(Dec3dGolden, SaveFormWritesTheGoldenFrames) {
  const Golden_Decode &g = GetParam();
  const std::string dir = Make_Temp_Dir("dec_golden_save");
  const Process_Result r = Run_Process({DEC3D_PATH, "-s", Golden_Dir() + "/" + g.file, "new",
                                        std::to_string(g.first), std::to_string(g.last), g.rate},
                                       "", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string frames = Saved_Frames(dir, "new", g.first, g.last);
  ASSERT_FALSE(frames.empty()) << "a frame was not written";
  EXPECT_EQ(Sha256_Hex(frames), g.frames_sha256);
}

// Standard input is closed: a 2-byte file in the compare form must not ask for a peak.
TEST_P(Dec3dGolden, CompareFormPrintsTheGoldenText) {
  const Golden_Decode &g = GetParam();
  const Process_Result r = Run_Process({DEC3D_PATH, Golden_Dir() + "/" + g.file, g.keyword,
                                        std::to_string(g.first), std::to_string(g.last), g.rate},
                                       "", Golden_Dir() + "/frames");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Strip_Banner_And_Timing(r.out), Read_File(Golden_Dir() + "/" + g.compare_text));
}

INSTANTIATE_TEST_SUITE_P(Decodes, Dec3dGolden, testing::ValuesIn(Golden_Decodes()),
                         [](const testing::TestParamInfo<Golden_Decode> &p) { return Golden_Decode_Name(p.param); });

// The digest the golden comparison rests on, checked on the standard test messages (lengths that end
// inside the first block, exactly fill the padding room, and span many blocks).
TEST(Sha256, StandardMessages) {
  EXPECT_EQ(Sha256_Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256_Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256_Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Sha256_Hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

} // namespace

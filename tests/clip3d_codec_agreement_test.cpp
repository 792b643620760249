// clip3d agrees with enc3d and dec3d: every group it stores is the file enc3d writes for the same 16
// frames, and the frames it decodes are the ones dec3d saves.
#include <gtest/gtest.h>

#include "clip_fixture.h"
#include "raster_fixture.h"

namespace {

std::string Pgm_Samples(const std::string &file) {
  // The samples follow the third line of the P5 header clip3d writes.
  size_t at = 0;
  for (int line = 0; line < 3; ++line) at = file.find('\n', at) + 1;
  return file.substr(at);
}

} // namespace

TEST(Clip3d_Codec_Agreement, GroupsAreEnc3dFilesAndDecodeAsDec3d) {
  for (int bytes : {1, 2}) {
    SCOPED_TRACE(bytes);
    const std::string dir = Make_Temp_Dir("clip3d_agree");
    const int w = 176, h = 144;
    std::vector<std::vector<unsigned>> frames;
    for (int t = 0; t < 17; ++t) frames.push_back(Test_Pattern(w, h, t, bytes == 2 ? 4095 : 255));
    Write_Raster_Sequence(dir + "/seq", 1, w, h, bytes, frames);

    const Process_Result enc = Run_Process({ENC3D_PATH, "seq", "seq.cmp", "1", "16", std::to_string(bytes), "0.3", "2"}, "", dir);
    ASSERT_EQ(enc.status, 0) << enc.out << enc.err;
    const Process_Result clip = Run_Clip3d({"encode", "seq", "seq.clip", "--rate", "0.3", "--smoothing", "2"}, "", dir);
    ASSERT_EQ(clip.status, 0) << clip.err;
    const Process_Result extract = Run_Clip3d({"extract", "seq.clip", "1", "group1.cmp"}, "", dir);
    ASSERT_EQ(extract.status, 0) << extract.err;
    EXPECT_TRUE(Read_File(dir + "/group1.cmp") == Read_File(dir + "/seq.cmp"));

    const Process_Result dec = Run_Process({DEC3D_PATH, "-s", "seq.cmp", "seq", "1", "16", "0.3"}, "", dir);
    ASSERT_EQ(dec.status, 0) << dec.out << dec.err;
    const Process_Result decode = Run_Clip3d({"decode", "seq.clip", "out%03d.pgm"}, "", dir);
    ASSERT_EQ(decode.status, 0) << decode.err;
    for (int t = 1; t <= 16; ++t) {
      const std::string raster = Read_File(dir + "/seqR" + std::string(t < 10 ? "00" : "0") + std::to_string(t));
      const std::string samples = raster.substr(raster.size() - static_cast<size_t>(w * h * bytes));
      char name[32];
      std::snprintf(name, sizeof name, "/out%03d.pgm", t);
      ASSERT_TRUE(Pgm_Samples(Read_File(dir + name)) == samples) << "frame " << t;
    }
  }
}

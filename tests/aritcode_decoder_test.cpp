// Arithmetic decoder: the example files of both forms, the code value and byte counts after opening,
// reads past the end, the deferred self-close, every failure, and agreement with the plain reference
// decoder on arbitrary byte streams.
#include <gtest/gtest.h>

#include "exact_text.h"

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "arithmetic_coder.h"
#include "aritcode_files.h"
#include "aritcode_reference.h"
#include "process_runner.h"
#include "arithmetic_coder_files.h"

using namespace lossy_gray::detail;

namespace {

const char *const READ_FAILURE = "< Encoder > cannot read from file";

class DecoderFiles : public ::testing::Test {
protected:
  std::string dir = Make_Temp_Dir("aritcode_decoder");

  // Writes bytes to a fresh file and returns its path.
  std::string File_With(const std::string &bytes) {
    const std::string path = dir + "/in" + std::to_string(files_++) + ".bin";
    Write_File(path, bytes);
    return path;
  }

private:
  int files_ = 0;
};

const std::string ABC_DIRECT = Bytes({0x6F, 0x86, 0x46, 0xC6, 0x02});
const std::string ABC_DEFERRED = Bytes({0x53, 0x00, 0x00, 0x00, 0x03, 0x86, 0x46, 0xC6, 0x02});
const std::string EMPTY_DIRECT = Bytes({0x6F, 0x02});

TEST_F(DecoderFiles, DirectAbcReadsOnePastTheEnd) {
  Decoder d;
  Open_File(d, File_With(ABC_DIRECT).c_str());
  EXPECT_EQ(d.code_value(), 0x6162);
  EXPECT_EQ(d.bytes_used(), 3);
  EXPECT_EQ(d.message_symbols(), Decoder::NO_OPERATION_LIMIT);
  std::vector<long> bytes;
  for (int letter : {0x61, 0x62, 0x63}) {
    EXPECT_EQ(d.decode_bits(8), letter);
    bytes.push_back(d.bytes_used());
  }
  EXPECT_EQ(bytes, (std::vector<long>{4, 5, 6}));
  EXPECT_EQ(d.end_of_file_reads(), 1);
  EXPECT_EQ(d.symbols_decoded(), 3);
  EXPECT_EQ(d.end_of_file(), 0);
  d.close_file();
  EXPECT_EQ(d.end_of_file(), 1);
}

TEST_F(DecoderFiles, DeferredAbcClosesItselfAfterStoredCount) {
  Decoder d;
  Open_File(d, File_With(ABC_DEFERRED).c_str());
  EXPECT_EQ(d.bytes_used(), 7);
  EXPECT_EQ(d.message_symbols(), 3);
  EXPECT_EQ(d.code_value(), 0x6162);
  for (int letter : {0x61, 0x62, 0x63}) EXPECT_EQ(d.decode_bits(8), letter);
  EXPECT_EQ(d.end_of_file(), 1);
  EXPECT_EQ(d.bytes_used(), 9); // the last operation does not renormalise
  EXPECT_EQ(d.message_symbols(), 0);
  EXPECT_EQ(d.end_of_file_reads(), 0);
}

TEST_F(DecoderFiles, OperationsAfterTheDeferredEndFail) {
  const std::string path = File_With(ABC_DEFERRED);
  struct Case {
    const char *name;
    void (*after)(Decoder &d);
  };
  const Case cases[] = {
      {"decode_bits", [](Decoder &d) { d.decode_bits(8); }},
      {"decode_bit", [](Decoder &d) { d.decode_bit(); }},
      {"decode_symbol",
       [](Decoder &d) {
         Adaptive_Model m(2);
         d.decode_symbol(m);
       }},
      {"close_file", [](Decoder &d) { d.close_file(); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_PROGRAM_EXIT(
        {
          Decoder d;
          Open_File(d, path.c_str());
          for (int i = 0; i < 3; ++i) d.decode_bits(8);
          c.after(d);
        },
        ::testing::ExitedWithCode(1), Error_Pattern("< Decoder > file already closed"));
  }
}

// After the empty message the stream is 0x02 and then 1-bits: the byte past the end supplies the low
// eight bits of the code value, and fourteen reads past the end last for 104 single bits.
class EmptyDirectMessage : public DecoderFiles {
protected:
  void SetUp() override { path = File_With(EMPTY_DIRECT); }
  std::string path;
};

TEST_F(EmptyDirectMessage, ByteBeyondTheEndIsAllOnes) {
  Decoder d;
  Open_File(d, path.c_str());
  EXPECT_EQ(d.code_value(), 0x40FF);
  EXPECT_EQ(d.bytes_used(), 3);
  EXPECT_EQ(d.end_of_file_reads(), 1);
}

TEST_F(EmptyDirectMessage, FourteenReadsPastTheEndAreAllowed) {
  Decoder d;
  Open_File(d, path.c_str());
  for (int i = 0; i < 104; ++i) d.decode_bit();
  EXPECT_EQ(d.end_of_file_reads(), 14);
  EXPECT_EQ(d.bytes_used(), 16);
  EXPECT_PROGRAM_EXIT(d.decode_bit(), ::testing::ExitedWithCode(1), Error_Pattern("< Decoder > end of file reached"));
}

// ---- Failures ----

using DecoderFailure = DecoderFiles;

TEST_F(DecoderFailure, FilesThatCannotBeOpened) {
  struct Case {
    const char *name;
    std::string bytes; // written to the file; a missing file when `missing` is set
    bool missing;
    const char *message;
  };
  const Case cases[] = {
      {"missing file", "", true, READ_FAILURE},
      {"empty file", "", false, "invalid < Decoder > file"},
      {"lower-case s", Bytes({0x73, 0, 0, 0, 1, 2}), false, "invalid < Decoder > file"},
      {"upper-case O", Bytes({0x4F, 0x02}), false, "invalid < Decoder > file"},
      {"zero byte", Bytes({0x00, 0x02}), false, "invalid < Decoder > file"},
      {"all ones", Bytes({0xFF, 0x02}), false, "invalid < Decoder > file"},
      {"S alone", Bytes({0x53}), false, READ_FAILURE},
      {"S and three count bytes", Bytes({0x53, 0, 0, 0}), false, READ_FAILURE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.missing ? dir + "/missing.bin" : File_With(c.bytes);
    EXPECT_PROGRAM_EXIT(
        {
          Decoder d;
          Open_File(d, path.c_str());
        },
        ::testing::ExitedWithCode(1), Error_Pattern(c.message));
  }
}

TEST_F(DecoderFiles, DeferredFileWithCountAndNoStreamOpens) {
  Decoder d;
  Open_File(d, File_With(Bytes({0x53, 0x00, 0x00, 0x00, 0x02})).c_str());
  EXPECT_EQ(d.message_symbols(), 2);
  EXPECT_EQ(d.bytes_used(), 7);
  EXPECT_EQ(d.end_of_file_reads(), 2);
  EXPECT_EQ(d.code_value(), 0xFFFF);
}

TEST_F(DecoderFailure, OpenTwiceCloseTwice) {
  const std::string path = File_With(ABC_DIRECT);
  EXPECT_PROGRAM_EXIT(
      {
        Decoder d;
        Open_File(d, path.c_str());
        Open_File(d, path.c_str());
      },
      ::testing::ExitedWithCode(1), Error_Pattern("< Decoder > file already open"));
  EXPECT_PROGRAM_EXIT(
      {
        Decoder d;
        Open_File(d, path.c_str());
        d.close_file();
        d.close_file();
      },
      ::testing::ExitedWithCode(1), Error_Pattern("< Decoder > file already closed"));
  EXPECT_PROGRAM_EXIT(Decoder().decode_bit(), ::testing::ExitedWithCode(1),
              Error_Pattern("< Decoder > file already closed"));
}

TEST_F(DecoderFiles, ReopensAfterClose) {
  Decoder d;
  Open_File(d, File_With(ABC_DEFERRED).c_str());
  for (int i = 0; i < 3; ++i) d.decode_bits(8);
  Open_File(d, File_With(ABC_DIRECT).c_str());
  EXPECT_EQ(d.bytes_used(), 3);
  EXPECT_EQ(d.symbols_decoded(), 0);
  EXPECT_EQ(d.end_of_file_reads(), 0);
  for (int letter : {0x61, 0x62, 0x63}) EXPECT_EQ(d.decode_bits(8), letter);
  d.close_file();
}

// ---- Reference twin ----

// Any bytes are a valid stream. Random files of both forms, decoded with a random mix of operations
// until just before the fifteenth read past the end, give the reference decoder's results, code value
// and byte count after every operation.
TEST_F(DecoderFiles, MatchesReferenceOnArbitraryStreams) {
  const int sizes[] = {2, 3, 6, 16, 100, 1024};
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    const bool deferred = seed % 3 == 0;
    const int body_bytes = seed % 2 == 0 ? 40 : 3000;
    std::string file = deferred ? Bytes({0x53, 0x00, 0x00, 0x07, 0xD0}) : Bytes({0x6F}); // 2000 operations
    // Some streams alternate random stretches with runs of 0x00 or 0xFF, which drive the code value to
    // the edges of the interval.
    const bool runs = seed % 4 == 1;
    for (int i = 0; i < body_bytes; ++i) {
      const bool in_run = runs && (i / 50) % 2 == 1;
      file.push_back(static_cast<char>(in_run ? ((i / 100) % 2 ? 0xFF : 0x00) : rng() & 0xFF));
    }

    struct Op {
      int kind; // 0 symbol, 1 word, 2 bit
      int arg;  // model number or width
    };
    std::vector<Op> ops;
    for (int i = 0; i < 2000; ++i) {
      const int kind = static_cast<int>(rng() % 3);
      ops.push_back({kind, kind == 0 ? static_cast<int>(rng() % std::size(sizes)) : static_cast<int>(rng() % 15)});
    }

    Decoder d;
    Open_File(d, File_With(file).c_str());
    Reference_Decoder r(file);
    ASSERT_EQ(d.code_value(), r.value());
    ASSERT_EQ(d.bytes_used(), r.bytes_used());
    std::vector<Adaptive_Model> fast(std::size(sizes));
    std::vector<Reference_Model> ref;
    for (size_t k = 0; k < std::size(sizes); ++k) {
      fast[k].set_symbols(sizes[k]);
      ref.emplace_back(sizes[k]);
    }

    int decoded = 0;
    for (const Op &op : ops) {
      int want;
      if (op.kind == 0)
        want = r.symbol(ref[op.arg]);
      else if (op.kind == 1)
        want = r.word(op.arg);
      else
        want = r.bit();
      if (r.reads_past_end() > 14) break; // the fast decoder would stop the program here
      int got;
      if (op.kind == 0)
        got = d.decode_symbol(fast[op.arg]);
      else if (op.kind == 1)
        got = d.decode_bits(op.arg);
      else
        got = d.decode_bit();
      ASSERT_EQ(got, want) << "operation " << decoded;
      ASSERT_EQ(d.bytes_used(), r.bytes_used()) << "operation " << decoded;
      ASSERT_EQ(d.end_of_file_reads(), r.reads_past_end()) << "operation " << decoded;
      ++decoded;
      if (r.closed()) break;
      ASSERT_EQ(d.code_value(), r.value()) << "operation " << decoded;
    }
    if (body_bytes > 1000) {
      EXPECT_EQ(decoded, 2000);
    }
    EXPECT_EQ(d.end_of_file(), r.closed() ? 1 : 0);
    if (!d.end_of_file()) d.close_file();
  }
}

} // namespace

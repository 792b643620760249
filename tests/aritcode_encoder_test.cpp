// Arithmetic encoder: byte-exact files of both forms, byte and symbol counts, reopening, the close and
// write failures, and agreement with the plain reference encoder on long random streams.
#include <gtest/gtest.h>

#include "exact_text.h"

#include <unistd.h>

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

// Checks the bytes an arithmetic encoder writes, its counters and its failures. A test opens an
// Encoder, codes symbols, words or bits, closes it and compares the file with known bytes or with
// a plain reference encoder fed the same operations. Two file forms run throughout: the direct one
// is given its path on opening and ends with close_file, the deferred one opens without a path and
// receives it in Close_File. Failures end the program with code 1, so they are checked through
// EXPECT_PROGRAM_EXIT.
const char *const WRITE_FAILURE = "< Decoder > cannot write to file";

// One coding operation: a raw word (bits >= 0) or a single bit (bits < 0).
struct Op {
  // The width of the word, where 0 is valid and still counts as an operation, or BIT.
  int bits;
  int word;
};
// Lies outside the valid widths, so one field can tell both kinds of operation apart.
const int BIT = -1;

// Compares with BIT itself, so another negative value would be passed to code_bits as a width.
void Apply(Encoder &e, const std::vector<Op> &ops) {
  for (const Op &op : ops) {
    if (op.bits == BIT)
      e.code_bit(op.word);
    else
      e.code_bits(op.bits, op.word);
  }
}

class EncoderFiles : public ::testing::Test {
protected:
  std::string dir = Make_Temp_Dir("aritcode_encoder");
  // Built from dir, so it must stay declared after it: members are initialised in declaration
  // order.
  std::string path = dir + "/coded.bin";
};

struct File_Case {
  const char *name;
  bool deferred;
  std::vector<Op> ops;
  std::string file; // the whole final file; bytes_used() after closing equals its length
};

// Expected files worked out by hand-sized inputs. A direct file starts with 0x6F, a deferred one
// with 0x53 and the operation count in four bytes, high byte first.
const std::vector<File_Case> &File_Cases() {
  // Words go out from their high bit, while bytes fill from their low bit, and closing adds the
  // bits 0 and 1. So 13 in three bits keeps 101, the stream is 1, 0, 1, 0, 1, and the byte is
  // 0x15. Six bits of 45 plus the two closing bits fill 0xAD exactly, and a 0x00 byte still
  // follows.
  static const std::vector<File_Case> cases = {
      {"direct, nothing coded", false, {}, Bytes({0x6F, 0x02})},
      {"deferred, nothing coded", true, {}, Bytes({0x53, 0x00, 0x00, 0x00, 0x00, 0x02})},
      {"direct, abc as 8-bit words", false, {{8, 'a'}, {8, 'b'}, {8, 'c'}}, Bytes({0x6F, 0x86, 0x46, 0xC6, 0x02})},
      {"deferred, abc as 8-bit words", true, {{8, 'a'}, {8, 'b'}, {8, 'c'}},
       Bytes({0x53, 0x00, 0x00, 0x00, 0x03, 0x86, 0x46, 0xC6, 0x02})},
      {"six bits fill the byte with the termination", false, {{6, 45}}, Bytes({0x6F, 0xAD, 0x00})},
      {"bits above the width are ignored", false, {{3, 13}}, Bytes({0x6F, 0x15})},
      {"one bit 1", false, {{BIT, 1}}, Bytes({0x6F, 0x05})},
      {"any nonzero bit codes 1", false, {{BIT, -7}}, Bytes({0x6F, 0x05})},
      {"one bit 0", false, {{BIT, 0}}, Bytes({0x6F, 0x04})},
      {"zero-width word", false, {{0, 0}}, Bytes({0x6F, 0x02})},
      {"zero-width word, deferred count", true, {{0, 0}}, Bytes({0x53, 0x00, 0x00, 0x00, 0x01, 0x02})},
  };
  return cases;
}

TEST_F(EncoderFiles, ByteExactSmallFiles) {
  for (const File_Case &c : File_Cases()) {
    SCOPED_TRACE(c.name);
    // A new encoder per case keeps the cases independent, although they share one path.
    Encoder e;
    if (c.deferred)
      e.open_file();
    else
      Open_File(e, path.c_str());
    Apply(e, c.ops);
    // Counts operations, not bits, so the zero-width word counts as one.
    EXPECT_EQ(e.symbols_encoded(), static_cast<long>(c.ops.size()));
    if (c.deferred)
      Close_File(e, path.c_str());
    else
      e.close_file();
    // Read after closing, because the closing bits are not in the file before that.
    const std::string written = Read_File(path);
    EXPECT_EQ(written, c.file) << "written " << Hex(written) << "expected " << Hex(c.file);
    // The count stays readable on a closed encoder and includes the mark or prefix.
    EXPECT_EQ(e.bytes_used(), static_cast<long>(c.file.size()));
  }
}

// The abc file: the counter follows complete bytes only, the mark or prefix counted from the start.
TEST_F(EncoderFiles, ByteCountGrowsWithCompleteBytes) {
  for (bool deferred : {false, true}) {
    SCOPED_TRACE(deferred ? "deferred" : "direct");
    // Five is the mark and the four count bytes; one is the mark alone.
    const long prefix = deferred ? 5 : 1;
    Encoder e;
    if (deferred)
      e.open_file();
    else
      Open_File(e, path.c_str());
    EXPECT_EQ(e.bytes_used(), prefix);
    std::vector<long> after;
    for (char letter : {'a', 'b', 'c'}) {
      e.code_bits(8, letter);
      after.push_back(e.bytes_used() - prefix);
    }
    // A full interval passes each 8-bit word straight out.
    EXPECT_EQ(after, (std::vector<long>{1, 2, 3}));
    if (deferred)
      Close_File(e, path.c_str());
    else
      e.close_file();
    // Three letters and the byte that holds the closing bits.
    EXPECT_EQ(e.bytes_used(), prefix + 4);
  }
}

TEST_F(EncoderFiles, ReopenedEncoderStartsAnIndependentCode) {
  Encoder e;
  e.open_file();
  Adaptive_Model m(3);
  // Leaves the first code with an uneven model and a long stream, so that state carried into the
  // next code would show up.
  for (int i = 0; i < 500; ++i) e.code_symbol(i % 3 == 0 ? 2 : 0, m);
  Close_File(e, path.c_str());

  const std::string direct = dir + "/again.bin";
  Open_File(e, direct.c_str());
  // Opening again resets both counters; the 1 is the new mark.
  EXPECT_EQ(e.bytes_used(), 1);
  EXPECT_EQ(e.symbols_encoded(), 0);
  for (char letter : {'a', 'b', 'c'}) e.code_bits(8, letter);
  e.close_file();
  // The same bytes as the abc case of a fresh encoder, so neither interval nor waiting bits
  // survive the reopening.
  EXPECT_EQ(Read_File(direct), Bytes({0x6F, 0x86, 0x46, 0xC6, 0x02}));

  // Goes back to the deferred form over the file of 500 symbols; exactly six bytes with count 0
  // must remain, with nothing of the older content.
  e.open_file();
  Close_File(e, path.c_str());
  EXPECT_EQ(Read_File(path), Bytes({0x53, 0x00, 0x00, 0x00, 0x00, 0x02}));
}

// ---- Failures ----

using EncoderFailure = EncoderFiles;

TEST_F(EncoderFailure, WrongCloseFormAndSecondClose) {
  // Each form has its own way to close, and the two mismatches give different messages.
  EXPECT_PROGRAM_EXIT(
      {
        Encoder e;
        Open_File(e, path.c_str());
        Close_File(e, path.c_str());
      },
      ::testing::ExitedWithCode(1), Error_Pattern("< Encoder > invalid close file function"));
  EXPECT_PROGRAM_EXIT(
      {
        Encoder e;
        e.open_file();
        e.close_file();
      },
      ::testing::ExitedWithCode(1), Error_Pattern("< Encoder > invalid command to close file"));
  EXPECT_PROGRAM_EXIT(
      {
        Encoder e;
        Open_File(e, path.c_str());
        e.close_file();
        e.close_file();
      },
      ::testing::ExitedWithCode(1), Error_Pattern("< Encoder > file already closed"));
  EXPECT_PROGRAM_EXIT(
      {
        Encoder e;
        e.open_file();
        Close_File(e, path.c_str());
        Close_File(e, path.c_str());
      },
      ::testing::ExitedWithCode(1), Error_Pattern("< Encoder > file already closed"));
  // An encoder that was not opened reports the same message as one closed twice.
  EXPECT_PROGRAM_EXIT(
      {
        Encoder e;
        e.close_file();
      },
      ::testing::ExitedWithCode(1), Error_Pattern("< Encoder > file already closed"));
}

TEST_F(EncoderFailure, OpeningAnOpenEncoder) {
  EXPECT_PROGRAM_EXIT(
      {
        Encoder e;
        Open_File(e, path.c_str());
        e.open_file();
      },
      ::testing::ExitedWithCode(1), Error_Pattern("< Encoder > file already open"));
  // The opposite order of forms from the block above: an open encoder refuses either way of
  // opening.
  EXPECT_PROGRAM_EXIT(
      {
        Encoder e;
        e.open_file();
        Open_File(e, path.c_str());
      },
      ::testing::ExitedWithCode(1), Error_Pattern("< Encoder > file already open"));
}

TEST_F(EncoderFailure, WriteFailuresOfEveryKind) {
  const std::string unwritable = dir + "/no_such_dir/coded.bin";
  struct Case {
    const char *name;
    // A plain function pointer suffices, as the lambdas capture nothing; those that write to a
    // device ignore the path.
    void (*run)(const std::string &path);
  };
  const Case cases[] = {
      {"direct file cannot be created", [](const std::string &p) { Encoder e; Open_File(e, p.c_str()); }},
      {"direct close of a full device",
       [](const std::string &) {
         Encoder e;
         // On Linux this device opens normally but fails writes for lack of space, so the error
         // comes from writing rather than from creating the file.
         Open_File(e, "/dev/full");
         e.code_bits(8, 'a');
         // One coded byte may still be waiting in a buffer, so closing is the latest point where
         // the failure must surface.
         e.close_file();
       }},
      {"direct stream longer than the buffer on a full device",
       [](const std::string &) {
         Encoder e;
         Open_File(e, "/dev/full");
         // At one output bit per call this is four times the buffer's size in bytes, so the buffer
         // must be written out before any close.
         for (int i = 0; i < 8 * 4 * aritcode::STREAM_BUFFER_BYTES; ++i) e.code_bit(i % 3);
         // Exit code 0 would fail the check for code 1, and leaving here without a close keeps a
         // later error from taking the place of the expected one.
         _exit(0); // not reached: the failing write ends the program
       }},
      {"deferred final file cannot be created",
       [](const std::string &p) {
         Encoder e;
         e.open_file();
         e.code_bits(8, 'a');
         // The deferred form learns its path here, so a bad directory cannot be noticed earlier.
         Close_File(e, p.c_str());
       }},
      {"deferred final file on a full device",
       [](const std::string &) {
         Encoder e;
         e.open_file();
         e.code_bits(8, 'a');
         Close_File(e, "/dev/full");
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_PROGRAM_EXIT(c.run(unwritable), ::testing::ExitedWithCode(1), Error_Pattern(WRITE_FAILURE));
  }
}

// ---- Reference twin ----

// Random mixed streams under models of many sizes: the fast encoder writes exactly the reference's file
// and reports the same byte count after every operation.
TEST_F(EncoderFiles, MatchesReferenceOnRandomStreams) {
  const int sizes[] = {2, 3, 5, 8, 17, 64, 200, 256, 700, 1024};
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    const bool deferred = seed % 2 == 0;
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    // fast[k] and ref[k] have the same size and must receive the same symbols, since both adapt as
    // they code.
    std::vector<Adaptive_Model> fast(std::size(sizes));
    std::vector<Reference_Model> ref;
    for (size_t k = 0; k < std::size(sizes); ++k) {
      fast[k].set_symbols(sizes[k]);
      ref.emplace_back(sizes[k]);
    }
    Encoder e;
    Reference_Encoder r;
    if (deferred)
      e.open_file();
    else
      Open_File(e, path.c_str());
    const long prefix = deferred ? 5 : 1;
    for (int step = 0; step < 60000; ++step) {
      // Half of the steps code a symbol, a quarter a word and a quarter a single bit.
      const unsigned kind = rng() % 8;
      if (kind < 4) {
        const size_t k = rng() % std::size(sizes);
        // Mostly the first few symbols, so counts grow apart, halve and reorder.
        const int s = static_cast<int>(rng() % (rng() % 4 == 0 ? sizes[k] : std::min(3, sizes[k])));
        e.code_symbol(s, fast[k]);
        r.symbol(s, ref[k]);
      } else if (kind < 6) {
        const int bits = static_cast<int>(rng() % 15);
        // The full random value is passed, negative ones included, so bits above the width are
        // present and must be ignored by both encoders.
        const int word = static_cast<int>(rng());
        e.code_bits(bits, word);
        r.word(bits, word);
      } else {
        // Long runs of one bit value pile up bits to follow.
        const int b = (step / 64) % 2 == 0 ? static_cast<int>(rng() % 2) : (rng() % 16 != 0);
        // In every second stretch of 64 steps b is 1 in about 15 of 16 draws; in the others 0 and
        // 1 are equally likely.
        e.code_bit(b);
        r.bit(b);
      }
      // Checked after each step and fatal, so the test stops at the first operation where the two
      // differ.
      ASSERT_EQ(e.bytes_used(), r.bytes_used(prefix)) << "step " << step;
    }
    EXPECT_EQ(e.symbols_encoded(), r.operations());
    if (deferred)
      Close_File(e, path.c_str());
    else
      e.close_file();
    // The reference builds its whole file here, prefix included, so it can be compared directly
    // with the bytes read back.
    const std::string expected = r.finish(deferred);
    const std::string written = Read_File(path);
    ASSERT_EQ(written.size(), expected.size());
    // A plain truth check, so a mismatch does not print two long binary strings.
    EXPECT_TRUE(written == expected);
    EXPECT_EQ(e.bytes_used(), static_cast<long>(expected.size()));
  }
}

} // namespace

// Failures come back to the caller of the library as lossy_gray::Error with the system's message, and
// the process goes on: after every failure a valid group still codes to its reference bytes. Allocation
// failures are provoked by this test program's own operator new, which refuses large blocks on request.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "decoder_runs.h"
#include "library_fixture.h"

namespace {
// Allocations of at least refuse_from bytes fail on the thread that set it, once refuse_skip of them
// have been let through.
thread_local size_t refuse_from = SIZE_MAX;
// Allocate's size test comes first in its condition, so smaller blocks leave this count alone. It
// keeps falling below zero after the first refusal, so every later large block on the thread is
// refused too until Expect_Failures resets both variables.
thread_local int refuse_skip = 0;

// Returns null for a refusal as well as for a real malloc failure, and leaves it to the calling
// operator to throw or to pass the null on.
void *Allocate(size_t n) {
  if (n >= refuse_from && refuse_skip-- <= 0) return nullptr;
  // malloc(0) may return null, which the operators would take for a failure, so an empty request
  // gets one byte.
  return std::malloc(n != 0 ? n : 1);
}
} // namespace

void *operator new(size_t n) {
  void *p = Allocate(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
// Goes through the throwing form, so a refused array also ends in std::bad_alloc. The nothrow
// forms below call Allocate directly because they must hand back null.
void *operator new[](size_t n) { return operator new(n); }
void *operator new(size_t n, const std::nothrow_t &) noexcept { return Allocate(n); }
void *operator new[](size_t n, const std::nothrow_t &) noexcept { return Allocate(n); }
// Every replaced new takes its block from malloc, so every matching delete must give it back with
// free. Changing one side means changing the other.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t) noexcept { std::free(p); }

namespace {

using Kind = lossy_gray::Error::Kind;

// Copies by the string's length, so zero bytes inside a header or padding are kept.
Bytes As_Bytes(const std::string &s) { return Bytes(s.begin(), s.end()); }

// One call that must fail, with the whole expected message and origin; both are compared exactly,
// so an empty origin means that the error must carry none.
struct Failure_Case {
  const char *name;
  std::function<void()> call;
  Kind kind;
  std::string message;
  std::string origin;
};

class LibraryErrors : public testing::Test {
protected:
  void SetUp() override {
    // The height of 113 is the smallest side the coder takes, so the group used for recovery
    // checks also sits on that limit.
    valid = Synthetic_Group(120, 113, 1, 7);
    reference = lossy_gray::encode(valid, 0.7f, 2);
    coded = lossy_gray::encode(Synthetic_Group(176, 144, 1, 3), 1.0f, 0);
  }
  // Runs each case, checks its failure, then checks that a valid group still codes as before.
  void Expect_Failures(const std::vector<Failure_Case> &cases) {
    for (const Failure_Case &c : cases) {
      // Only lossy_gray::Error is caught. A bare std::bad_alloc escaping from the library would
      // leave the loop and fail the test.
      try {
        c.call();
        ADD_FAILURE() << c.name << ": no failure";
      } catch (const lossy_gray::Error &e) {
        // Lifted before the checks, so that the strings they build cannot be refused.
        refuse_from = SIZE_MAX;
        EXPECT_EQ(static_cast<int>(e.kind()), static_cast<int>(c.kind)) << c.name;
        EXPECT_EQ(std::string(e.what()), c.message) << c.name;
        EXPECT_EQ(e.origin(), c.origin) << c.name;
      }
      // Needed again for a call that returned without throwing, which skips the handler.
      refuse_from = SIZE_MAX;
      // A refusal leaves the count at -1 or lower; the next case starts from zero.
      refuse_skip = 0;
      EXPECT_EQ(lossy_gray::encode(valid, 0.7f, 2), reference) << "after " << c.name;
    }
  }
  lossy_gray::Group valid;
  Bytes reference;
  Bytes coded; // 176x144 at 1 bit per pixel
};

TEST_F(LibraryErrors, DamagedOrCutFilesAndImpossibleRates) {
  // The first byte is 'x' where a coded file has its mark 0x6F.
  const Bytes no_mark = As_Bytes("x" + std::string(40, '\0'));
  // The header's width field has 14 bits, so 9000 can be written although the largest side is
  // 8192.
  const Bytes wide = As_Bytes(Header_Only_File(9000, 144, 16, 5, 1, 0, 0, 100));
  const Bytes frames_15 = As_Bytes(Header_Only_File(176, 144, 15, 5, 1, 0, 0, 100));
  const Bytes half(coded.begin(), coded.begin() + static_cast<long>(coded.size() / 2));
  // Decoding at rate 8 asks for about eight times the bytes that were coded at rate 1, so the file
  // runs out. The limit case allows 405503 samples, one fewer than the 176 * 144 * 16 = 405504
  // that the header declares.
  Expect_Failures({
      {"empty file", [] { lossy_gray::decode(nullptr, 0, 1.0f); }, Kind::failure, "invalid < Decoder > file", ""},
      {"no framing byte", [&] { lossy_gray::decode(no_mark.data(), no_mark.size(), 1.0f); }, Kind::failure,
       "invalid < Decoder > file", ""},
      {"width beyond the format", [&] { lossy_gray::read_header(wide.data(), wide.size()); }, Kind::failure,
       "invalid < Decoder > file header", ""},
      {"15 frames", [&] { lossy_gray::decode(frames_15.data(), frames_15.size(), 0.1f); }, Kind::failure,
       "invalid < Decoder > file header", ""},
      {"body cut short", [&] { lossy_gray::decode(half.data(), half.size(), 1.0f); }, Kind::failure,
       "< Decoder > end of file reached", ""},
      {"rate above the coded one", [&] { lossy_gray::decode(coded.data(), coded.size(), 8.0f); }, Kind::failure,
       "< Decoder > end of file reached", ""},
      {"declared size above the caller's limit",
       [&] { lossy_gray::decode(coded.data(), coded.size(), 1.0f, lossy_gray::Decode_Limits{176 * 144 * 16 - 1}); },
       Kind::failure, "< Decoder > file header declares more samples than allowed", ""},
  });
}

TEST_F(LibraryErrors, GroupsTheCoderCannotTake) {
  lossy_gray::Group wrong_count = valid;
  // Width and height stay as they were, so the group is one sample short of its declared size.
  wrong_count.samples.pop_back();
  lossy_gray::Group above_depth = valid;
  // Samples are stored in 16 bits, so 300 fits the vector but not the declared one byte per pixel.
  above_depth.samples[5] = 300;
  // Several cases stand one step past a limit: side 112 against 113, width 8193 against 8192,
  // smoothing 8 against 7.
  Expect_Failures({
      {"narrower than the container takes", [] { lossy_gray::encode(lossy_gray::Group(63, 128, 1), 1.0f); },
       Kind::failure,
       "a group of 63x128 is below the smallest side the coder takes, 113 (clips pad smaller frames: see lossy_gray.h)",
       ""},
      {"too narrow for the magnitude table",
       [] { lossy_gray::encode(lossy_gray::Group(lossy_gray::min_side - 1, 128, 1), 1.0f); }, Kind::failure,
       "a group of 112x128 is below the smallest side the coder takes, 113 (clips pad smaller frames: see lossy_gray.h)",
       ""},
      {"too wide", [] { lossy_gray::encode(lossy_gray::Group(8193, 128, 1), 1.0f); }, Kind::failure,
       "Image is too large!", ""},
      {"three bytes", [] { lossy_gray::encode(lossy_gray::Group(128, 128, 3), 1.0f); }, Kind::failure,
       "Invalid number of < Image_BW > bytes", ""},
      {"smoothing 8", [&] { lossy_gray::encode(valid, 1.0f, 8); }, Kind::failure,
       "invalid < Image_BW > smoothing factor", ""},
      {"samples missing", [&] { lossy_gray::encode(wrong_count, 1.0f); }, Kind::failure,
       "< Image_BW > group samples do not match its size", ""},
      {"sample above one byte", [&] { lossy_gray::encode(above_depth, 1.0f); }, Kind::failure,
       "sample 300 is above 255, the largest of 1 byte per pixel", ""},
      {"negative rate", [&] { lossy_gray::encode(valid, -1.0f); }, Kind::failure,
       "rate must be a finite number, 0 or above", ""},
      {"rate not a number", [&] { lossy_gray::encode(valid, std::nanf("")); }, Kind::failure,
       "rate must be a finite number, 0 or above", ""},
      {"infinite rate, decoding", [&] { lossy_gray::decode(coded.data(), coded.size(), HUGE_VALF); }, Kind::failure,
       "rate must be a finite number, 0 or above", ""},
      {"negative rate, cutting", [&] { lossy_gray::cut(coded.data(), coded.size(), -0.5f); }, Kind::failure,
       "rate must be a finite number, 0 or above", ""},
  });
}

TEST_F(LibraryErrors, ComparingGroupsThatDoNotMatch) {
  lossy_gray::Group deep = valid;
  // Size and samples stay equal, so only the depth check can reject this pair.
  deep.pel_bytes = 2;
  const lossy_gray::Group other_size(valid.width + 1, valid.height, 1);
  // Frames count from 0, so group_frames is the first index out of range; it is reported with the
  // same message as a size mismatch.
  Expect_Failures({
      {"other size", [&] { lossy_gray::compare(valid, other_size, 255.0f); }, Kind::failure,
       "cannot compare groups of different sizes", ""},
      {"frame out of range", [&] { lossy_gray::compare_frame(valid, valid, lossy_gray::group_frames, 255.0f); },
       Kind::failure, "cannot compare groups of different sizes", ""},
      {"other depth", [&] { lossy_gray::compare(valid, deep, 255.0f); }, Kind::failure,
       "cannot compare groups of different depths", ""},
  });
}

TEST_F(LibraryErrors, AllocationFailures) {
  // Built before any limit is set, as its own samples must not be refused. Each case sets the
  // limit inside its call for the same reason.
  const lossy_gray::Group big = Synthetic_Group(176, 144, 1, 5);
  Expect_Failures({
      {"encoder volume",
       [&] {
         // The limit is 1048576 bytes and the volume needs 176 * 144 * 16 * 4 = 1622016, so it is
         // refused at once with refuse_skip at 0.
         refuse_from = 1 << 20; // the 176x144x16 volume of floats is 1.6 MB
         lossy_gray::encode(big, 1.0f);
       },
       Kind::out_of_memory, "insufficient memory.", "< Image_QUARVEL >"},
      {"decoder volume",
       [&] {
         refuse_from = 1 << 20;
         lossy_gray::decode(coded.data(), coded.size(), 1.0f);
       },
       Kind::out_of_memory, "insufficient memory.", "< Image_QUARVEL >"},
      {"decoded frames",
       [&] {
         // The volume (1.6 MB) is let through; the 16-bit frames handed back (0.8 MB) are not.
         refuse_from = 600 * 1024;
         // The volume takes the count from 1 to 0 and passes; the frames, 811008 bytes against a
         // limit of 614400, then find 0 and are refused. An extra large allocation before the
         // frames would shift the failure to another block.
         refuse_skip = 1;
         lossy_gray::decode(coded.data(), coded.size(), 1.0f);
       },
       Kind::out_of_memory, "insufficient memory.", ""},
  });
}

} // namespace

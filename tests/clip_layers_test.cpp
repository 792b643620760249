// Layered group records (clip file version 3): the interleaving rule's invariants, the streams kept
// exactly as the plain compressed files, reads by byte ranges planned by the C interface (fed in any
// order and pieces, upgraded, never a byte asked twice) giving the whole file's frames, cut as a
// truncation of each record, progressive colour, and damaged or truncated files named.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <map>
#include <random>

#include "c_interface_fixture.h"
#include "clip_layers.h"
#include "layered_file.h"

using namespace lossy_gray::detail::lg_clip;

namespace {

// The struct is initialised before the query, as the C interface expects. EXPECT is used because
// ASSERT cannot return from a function with a result; on failure the caller gets whatever the
// struct then holds.
lg_group_info Group_Info(lg_decoder *d, uint32_t g) {
  lg_group_info info;
  lg_group_info_init(&info);
  EXPECT_EQ(lg_decoder_group_info(d, g, &info), LG_OK) << lg_decoder_message(d);
  return info;
}

lg_clip_info Clip_Info(lg_decoder *d) {
  lg_clip_info info;
  lg_clip_info_init(&info);
  EXPECT_EQ(lg_decoder_info(d, &info), LG_OK) << lg_decoder_message(d);
  return info;
}

// A colour clip with motion, and a mono one: each group large enough for several layers.
const Test_Clip &Colour_Clip() {
  static const Test_Clip clip = Synthetic_Clip(128, 96, 36, 8, "420");
  return clip;
}
// Being a static local, the clip is built once and keeps its address, which Encoded relies on for
// its key.
const Test_Clip &Mono_Clip() {
  static const Test_Clip clip = Synthetic_Clip(120, 90, 20, 8, "mono");
  return clip;
}

// Encodes once per combination and keeps the result, since many tests share the same file. The
// clip is identified by its address, so it must live as long as the cache, as the two static clips
// do. Version 0 leaves the choice to the encoder, which the tests below find to be version 3. A
// copy is returned, so a test may damage its file freely.
std::string Encoded(const Test_Clip &clip, int version, double rate = 2, int32_t allocation = LG_ALLOCATION_SHARED) {
  static std::map<std::tuple<const Test_Clip *, int, double, int32_t>, std::string> made;
  std::string &file = made[{&clip, version, rate, allocation}];
  // Looking up a new key inserts an empty string, which here means not yet encoded.
  if (file.empty()) {
    C_Encoding e;
    e.rate = rate;
    e.file_version = version;
    e.allocation = allocation;
    file = C_Encode(clip, e);
  }
  return file;
}

// number counts groups from 1, so callers pass g + 1. The bytes are copied into a string before
// lg_buffer_free releases the buffer, and the message is read while the context still exists.
std::string Extracted(const std::string &file, uint32_t number, int plane) {
  lg_context *c = nullptr;
  EXPECT_EQ(lg_context_create(&c), LG_OK);
  lg_buffer out{};
  EXPECT_EQ(lg_clip_extract(c, file.data(), file.size(), number, plane, &out), LG_OK) << lg_context_message(c);
  std::string bytes(reinterpret_cast<const char *>(out.data), out.size);
  lg_buffer_free(&out);
  lg_context_destroy(c);
  return bytes;
}

// Same ownership as Extracted: copy first, then free the buffer and destroy the context.
std::string Cut(const std::string &file, double rate) {
  lg_context *c = nullptr;
  EXPECT_EQ(lg_context_create(&c), LG_OK);
  lg_buffer out{};
  EXPECT_EQ(lg_clip_cut(c, file.data(), file.size(), rate, &out), LG_OK) << lg_context_message(c);
  std::string bytes(reinterpret_cast<const char *>(out.data), out.size);
  lg_buffer_free(&out);
  lg_context_destroy(c);
  return bytes;
}

Test_Frames Read_All(lg_decoder *d, const Test_Clip &clip, double rate) {
  Test_Frames frames;
  EXPECT_EQ(C_Read(d, clip, 0, static_cast<uint32_t>(clip.frames.size()), rate, &frames), LG_OK) << lg_decoder_message(d);
  return frames;
}

} // namespace

TEST(Layers, EveryPrefixOfALayerGivesEachPlaneItsShareWithinOneByte) {
  // The tables include empty planes, a single plane and very uneven sizes, where rounding the
  // shares is hardest to keep within a byte.
  const std::vector<Layer_Sizes> tables = {{1, 0, 0}, {5},        {3, 1, 1},  {100, 7, 7}, {0, 5, 9},
                                           {2, 1},    {1000, 1, 999}, {13, 13, 13}, {7, 0, 3}};
  for (const Layer_Sizes &sizes : tables) {
    uint64_t total = 0;
    for (uint64_t s : sizes) total += s;
    std::vector<uint64_t> before(sizes.size(), 0);
    // order names, for each byte of the layer, the plane it belongs to; Layer_Shares gives how
    // many bytes of each plane lie in the first q. The loop checks that the two agree at every q.
    const std::vector<uint8_t> order = Layer_Order(sizes, total);
    // This must hold before going on, because order is indexed up to total - 1 below.
    ASSERT_EQ(order.size(), total);
    for (uint64_t q = 0; q <= total; ++q) {
      // For sizes {3, 1, 1} and q = 2 the exact shares are 1.2, 0.4 and 0.4. Within one byte of
      // that, plane 0 may have 1 or 2 bytes and the others 0 or 1, and the three must add up to 2.
      const std::vector<uint64_t> taken = Layer_Shares(sizes, q);
      uint64_t sum = 0, grown = 0;
      for (size_t p = 0; p < sizes.size(); ++p) {
        sum += taken[p];
        EXPECT_LE(taken[p], sizes[p]);
        // A longer prefix never takes a byte back from a plane. Without this the unsigned
        // difference added to grown would wrap around.
        EXPECT_GE(taken[p], before[p]);
        grown += taken[p] - before[p];
        // Within one byte of q s_p / S.
        const double share = static_cast<double>(q) * static_cast<double>(sizes[p]) / static_cast<double>(total);
        EXPECT_LE(std::abs(static_cast<double>(taken[p]) - share), 1.0) << "plane " << p << " at " << q;
      }
      EXPECT_EQ(sum, q);
      // One more byte of prefix must go to exactly one plane; at q = 0 there is no earlier prefix
      // to compare with.
      if (q > 0) {
        EXPECT_EQ(grown, 1u);
        EXPECT_EQ(taken[order[q - 1]], before[order[q - 1]] + 1); // the byte the order gives that plane
      }
      before = taken;
    }
    // After the last round before holds the shares at q = total, which must be the whole layer.
    EXPECT_EQ(before, sizes);
  }
}

TEST(Layers, InterleavedLayersGiveBackEachStreamAsFarAsAPrefixGoes) {
  // The layers hold 27, 60 and 37 bytes, 124 in all. By plane the streams are 77, 12 and 35 bytes
  // long, and plane 1 has nothing in layer 3.
  const std::vector<Layer_Sizes> layers = {{20, 3, 4}, {50, 9, 1}, {7, 0, 30}};
  std::vector<std::string> planes(3);
  // A fixed seed gives the same bytes on each run; varied bytes make a misplaced one likely to
  // show.
  std::mt19937 engine(3);
  // A plane's stream is its parts of the layers one after another, so layer 2 continues plane 0 at
  // byte 20.
  for (size_t p = 0; p < 3; ++p)
    for (const Layer_Sizes &l : layers)
      for (uint64_t i = 0; i < l[p]; ++i) planes[p].push_back(static_cast<char>(engine()));
  const std::string all = Interleave_Layers(layers, planes, 124);
  ASSERT_EQ(all.size(), 124u);
  // The prefixes fall before, at and after the end of layer 1 (27), at the end of layer 2 (27 + 60
  // = 87), inside layers, and at both extremes.
  for (uint64_t bytes : {0, 1, 26, 27, 28, 60, 87, 100, 124}) {
    const std::vector<std::string> back =
        Deinterleave_Layers(layers, reinterpret_cast<const unsigned char *>(all.data()), bytes);
    const std::vector<uint64_t> held = Plane_Bytes_Held(layers, bytes);
    for (size_t p = 0; p < 3; ++p) {
      EXPECT_EQ(back[p].size(), held[p]) << bytes;
      EXPECT_EQ(back[p], planes[p].substr(0, held[p])) << bytes;
    }
    // Interleaving the shortened streams up to the same byte count must rebuild the prefix, so no
    // bytes beyond those held may be needed.
    EXPECT_EQ(Interleave_Layers(layers, back, bytes), all.substr(0, bytes));
  }
}

// The streams are the very ones version 2 holds, only interleaved: extract gives the same plain files,
// and a read at the coded rate the same frames.
TEST(Layers, Version3HoldsVersion2sStreamsAndReadsTheSameAtTheCodedRate) {
  for (const Test_Clip *clip : {&Colour_Clip(), &Mono_Clip()}) {
    // The third argument 0 asks for the default version, which is confirmed to be 3 just below.
    const std::string v2 = Encoded(*clip, 2), v3 = Encoded(*clip, 0);
    Decoder_Handle d2 = Decoder_For(v2), d3 = Decoder_For(v3);
    EXPECT_EQ(Clip_Info(d3.get()).file_version, 3u);
    const uint32_t groups = Clip_Info(d3.get()).groups;
    for (uint32_t g = 0; g < groups; ++g) {
      const lg_group_info info = Group_Info(d3.get(), g);
      // With few layers, the comparison of streams would say little about interleaving.
      EXPECT_GT(info.layers, 3u) << "group " << g;
      for (int p = 0; p < Test_Plane_Count(*clip); ++p)
        EXPECT_EQ(Extracted(v3, g + 1, p), Extracted(v2, g + 1, p)) << "group " << g << " plane " << p;
    }
    EXPECT_TRUE(Read_All(d3.get(), *clip, LG_RATE_ALL) == Read_All(d2.get(), *clip, LG_RATE_ALL));
    // At most 1% larger than version 2.
    EXPECT_LE(static_cast<double>(v3.size()), 1.01 * static_cast<double>(v2.size()));
  }
}

namespace {

// Feeds the ranges to a decoder as a server would answer them: in random order, split into random pieces,
// some pieces sent twice and some overlapping their neighbours.
void Feed_Ranges(lg_decoder *d, const std::string &file, const std::vector<lg_range> &ranges, std::mt19937 *engine) {
  // Pieces are pairs of file offset and length. They are gathered first so that they can be
  // shuffled across all the ranges, not just within one.
  std::vector<std::pair<uint64_t, uint64_t>> pieces;
  for (const lg_range &r : ranges)
    for (uint64_t at = r.offset; at < r.offset + r.size;) {
      // A piece is 1 to 700 bytes long, shortened at the end of its range.
      const uint64_t n = std::min<uint64_t>(r.offset + r.size - at, 1 + (*engine)() % 700);
      pieces.emplace_back(at, n);
      if ((*engine)() % 5 == 0) pieces.emplace_back(at, n); // again
      // The overlapping piece starts one byte early and is at most 9 bytes long. Since n + 1 bytes
      // from at - 1 end where the piece itself ends, and at lies past the range's start, it never
      // leaves the planned range.
      if ((*engine)() % 5 == 0 && at > r.offset) pieces.emplace_back(at - 1, std::min<uint64_t>(n + 1, 9)); // overlap
      at += n;
    }
  std::shuffle(pieces.begin(), pieces.end(), *engine);
  for (const auto &piece : pieces)
    ASSERT_EQ(lg_decoder_feed_at(d, piece.first, file.data() + piece.first, piece.second), LG_OK) << lg_decoder_message(d);
}

// Asks twice: with no array to learn how many ranges there are, then with an array of that size to
// receive them. Callers pass first 0 and count 0 to plan for the whole clip. An empty result means
// the decoder already holds what the rate needs.
std::vector<lg_range> Planned(lg_decoder *d, uint32_t first, uint32_t count, double rate) {
  size_t needed = 0;
  EXPECT_EQ(lg_decoder_plan_rate(d, first, count, rate, nullptr, 0, &needed), LG_OK) << lg_decoder_message(d);
  std::vector<lg_range> ranges(needed);
  EXPECT_EQ(lg_decoder_plan_rate(d, first, count, rate, ranges.data(), ranges.size(), &needed), LG_OK);
  return ranges;
}

} // namespace

// Every group read through the ranges the interface plans, at rising rates: exactly the frames a read of
// the whole file gives at each rate, each group one range on version 3, no byte asked for twice.
TEST(Layers, RangesPlannedAtRisingRatesGiveTheWholeFilesFramesAndNoByteTwice) {
  struct Case {
    const char *what;
    const Test_Clip *clip;
    int version;
  };
  for (const Case &c : {Case{"4:2:0, version 3", &Colour_Clip(), 0}, Case{"mono, version 3", &Mono_Clip(), 0},
                        Case{"4:2:0, version 2", &Colour_Clip(), 2}, Case{"4:2:0, version 1", &Colour_Clip(), 1}}) {
    SCOPED_TRACE(c.what);
    const std::string file = Encoded(*c.clip, c.version);
    Decoder_Handle whole = Decoder_For(file);
    Decoder_Handle d = New_Decoder();
    // A decoder fed by ranges must know the file size before the first piece arrives.
    ASSERT_EQ(lg_decoder_set_file_size(d.get(), file.size()), LG_OK);
    // One flag per byte of the file, kept across all rates, so that a byte planned again at a
    // higher rate is caught.
    std::vector<bool> asked(file.size(), false);
    std::mt19937 engine(17);
    // Bytes are marked from the planned ranges, before feeding. The repeats and overlaps that
    // Feed_Ranges adds on its own are therefore not counted as asked twice.
    auto fetch = [&](const std::vector<lg_range> &ranges) {
      for (const lg_range &r : ranges)
        for (uint64_t i = r.offset; i < r.offset + r.size; ++i) {
          ASSERT_FALSE(asked[i]) << "byte " << i << " asked for twice";
          asked[i] = true;
        }
      Feed_Ranges(d.get(), file, ranges, &engine);
    };
    // The trailer, header and index first: two rounds.
    for (int rounds = 0;; ++rounds) {
      uint64_t bytes = 0;
      // The query succeeds once the decoder knows the groups and their sizes. Two fetches are
      // allowed: if the third attempt still fails, rounds is 2 and the assertion stops the test.
      if (lg_decoder_group_bytes(d.get(), 0, 1, &bytes) == LG_OK) break;
      ASSERT_LT(rounds, 2);
      fetch(Planned(d.get(), 0, 0, 0.5));
    }
    const uint32_t groups = Clip_Info(whole.get()).groups;
    // The rates must rise: each plan then asks for what the previous one left out, and LG_RATE_ALL
    // for the remainder.
    for (double rate : {0.03, 0.1, 0.5, 1.0, 1.7, LG_RATE_ALL}) {
      SCOPED_TRACE(rate);
      // The limit of one range per group is tested on version 3 alone, here given as 0. A group
      // may also need no range at all when its bytes are already held.
      for (uint32_t g = 0; g < groups && c.version == 0; ++g)
        EXPECT_LE(Planned(d.get(), g, 1, rate).size(), 1u) << "group " << g;
      fetch(Planned(d.get(), 0, 0, rate));
      // Once its ranges are fed, the same plan must have nothing left to ask for.
      EXPECT_TRUE(Planned(d.get(), 0, 0, rate).empty());
      EXPECT_TRUE(Read_All(d.get(), *c.clip, rate) == Read_All(whole.get(), *c.clip, rate));
      for (uint32_t g = 0; g < groups; ++g) {
        uint64_t bytes = 0;
        ASSERT_EQ(lg_decoder_group_bytes(d.get(), g, rate, &bytes), LG_OK);
        // More may be held than the rate needs, so this is a lower bound.
        EXPECT_GE(Group_Info(d.get(), g).bytes_held, bytes);
      }
    }
    // After the read at LG_RATE_ALL, the ranges together must have covered the whole file.
    EXPECT_EQ(Clip_Info(d.get()).complete, 1);
  }
}

// Budgets per group plan one range each, and the group decodes as the whole file does at the rate those
// bytes allow.
TEST(Layers, BudgetsPerGroupPlanOneRangeEachAndDecodeAtTheRateTheyAllow) {
  const std::string file = Encoded(Colour_Clip(), 0);
  Decoder_Handle whole = Decoder_For(file);
  Decoder_Handle d = New_Decoder();
  ASSERT_EQ(lg_decoder_set_file_size(d.get(), file.size()), LG_OK);
  std::mt19937 engine(4);
  // Two rounds at rate 0 bring in what is needed to know the groups, as in the test above.
  for (int round = 0; round < 2; ++round) Feed_Ranges(d.get(), file, Planned(d.get(), 0, 0, 0), &engine);
  const Layered_File parts = Take_Apart(file);
  const uint32_t groups = Clip_Info(d.get()).groups;
  std::vector<uint64_t> budgets;
  // The colour clip's three groups get 700, 3700 and 6700 bytes, so they end at different depths.
  for (uint32_t g = 0; g < groups; ++g) budgets.push_back(700 + 3000 * g);
  size_t needed = 0;
  ASSERT_GT(groups, 0u);
  // One slot per group is enough, since each group needs at most one range.
  std::vector<lg_range> ranges(groups);
  ASSERT_EQ(lg_decoder_plan_budgets(d.get(), 0, groups, budgets.data(), ranges.data(), ranges.size(), &needed), LG_OK)
      << lg_decoder_message(d.get());
  ranges.resize(needed);
  Feed_Ranges(d.get(), file, ranges, &engine);
  for (uint32_t g = 0; g < groups; ++g) {
    const lg_group_info info = Group_Info(d.get(), g);
    const Layered_Record &r = parts.records[g];
    // A budget counts layer bytes, with the record's head on top. It is raised to the first layer
    // if smaller and capped at the layer bytes present: with a first layer of 900 bytes, a budget
    // of 700 would hold the head plus 900.
    EXPECT_EQ(info.bytes_held, r.head_bytes + std::min(r.layer_bytes, std::max(r.first_layer(), budgets[g])));
    ASSERT_EQ(info.decodable, 1);
    Test_Frames got, expected;
    ASSERT_EQ(C_Read(d.get(), Colour_Clip(), info.first_frame, info.frames, LG_RATE_ALL, &got), LG_OK);
    // rate_available is the rate that the held bytes allow. Reading the whole file at that rate
    // must give the frames the partial decoder produces from everything it holds.
    ASSERT_EQ(C_Read(whole.get(), Colour_Clip(), info.first_frame, info.frames, info.rate_available, &expected), LG_OK);
    EXPECT_TRUE(got == expected) << "group " << g;
  }
}

// A cut of a version 3 clip keeps of each record the first bytes a read at the rate takes: the layer
// bytes a prefix, the table the layers kept (the last one's CRC over what is kept), and the frames read
// at that rate.
TEST(Layers, CutIsATruncationOfEveryRecordAndReadsAsTheFileAtItsRate) {
  for (int32_t allocation : {LG_ALLOCATION_SHARED, LG_ALLOCATION_UNIFORM}) {
    const std::string file = Encoded(Colour_Clip(), 0, 2, allocation);
    const Layered_File original = Take_Apart(file);
    Decoder_Handle whole = Decoder_For(file);
    // The rates are below the coded rate of 2, so there is something to cut away.
    for (double rate : {0.05, 0.3, 1.1}) {
      SCOPED_TRACE(rate);
      const std::string cut = Cut(file, rate);
      const Layered_File kept = Take_Apart(cut);
      ASSERT_EQ(kept.records.size(), original.records.size());
      for (size_t g = 0; g < kept.records.size(); ++g) {
        const Layered_Record &a = original.records[g], &b = kept.records[g];
        uint64_t bytes = 0;
        ASSERT_EQ(lg_decoder_group_bytes(whole.get(), static_cast<uint32_t>(g), rate, &bytes), LG_OK);
        // lg_decoder_group_bytes counts the record's head as well, so the original's head is
        // subtracted to leave the layer bytes a read takes.
        EXPECT_EQ(b.layer_bytes, bytes - a.head_bytes);
        EXPECT_EQ(cut.substr(b.layers_offset(), b.layer_bytes), file.substr(a.layers_offset(), b.layer_bytes));
        // The stream sizes in a cut record stay those of the full streams; what was kept follows
        // from the layer bytes.
        EXPECT_EQ(b.stream_sizes, a.stream_sizes);
        // The layers it ends in, their sizes as they were; the CRCs too but the last one's.
        uint64_t start = 0;
        size_t k = 0;
        // Walks the original layers until they cover the kept bytes. With layers of 100, 200 and
        // 300 bytes and 250 kept, start becomes 100, then 300, and stops with k = 2: the cut ends
        // inside the second layer.
        for (; k < a.layers.size() && start < b.layer_bytes; ++k) start += a.layer_size(k);
        ASSERT_EQ(b.layers.size(), k);
        // Even the layer the cut ends in keeps its full sizes in the table, because the
        // interleaving order is derived from them.
        for (size_t i = 0; i < k; ++i) EXPECT_EQ(b.layers[i], a.layers[i]);
        for (size_t i = 0; i + 1 < k; ++i) EXPECT_EQ(b.layer_crcs[i], a.layer_crcs[i]);
        // Start of the last kept layer: in the example 300 - 200 = 100, so its checksum covers the
        // 150 bytes from 100 to 250.
        const uint64_t last_start = start - a.layer_size(k - 1);
        EXPECT_EQ(b.layer_crcs[k - 1],
                  Test_Crc32(cut.data() + b.layers_offset() + last_start, b.layer_bytes - last_start));
      }
      Decoder_Handle d = Decoder_For(cut);
      const Test_Frames expected = Read_All(whole.get(), Colour_Clip(), rate);
      EXPECT_TRUE(Read_All(d.get(), Colour_Clip(), rate) == expected);
      // Asking the cut for everything gives the same frames, as it holds nothing beyond the cut
      // rate.
      EXPECT_TRUE(Read_All(d.get(), Colour_Clip(), LG_RATE_ALL) == expected);
    }
  }
}

// Fed from the start, every plane of a group decodes as soon as its first layer is in.
TEST(Layers, AGroupDecodesInColourAsSoonAsItsFirstLayerIsIn) {
  const std::string file = Encoded(Colour_Clip(), 0);
  const Layered_File parts = Take_Apart(file);
  Decoder_Handle d = New_Decoder();
  // Counts the bytes fed so far across groups, so the file goes in once and in order; the first
  // slice for a group also brings the rest of the group before it.
  size_t fed = 0;
  for (const Layered_Record &r : parts.records) {
    const size_t decodable_from = r.layers_offset() + r.first_layer();
    // Feeds up to one byte short of the first layer's end, then that last byte. The group must
    // turn decodable exactly there.
    for (size_t end : {decodable_from - 1, decodable_from}) {
      ASSERT_EQ(lg_decoder_feed(d.get(), file.data() + fed, end - fed), LG_OK) << lg_decoder_message(d.get());
      fed = end;
      // r refers to an element of parts.records, so the distance from the vector's start is the
      // group's index.
      const uint32_t g = static_cast<uint32_t>(&r - parts.records.data());
      const lg_group_info info = Group_Info(d.get(), g);
      EXPECT_EQ(info.decodable, end == decodable_from ? 1 : 0) << "group " << g;
      // Held bytes are counted from the start of the record, head included.
      EXPECT_EQ(info.bytes_held, end - r.offset);
    }
  }
}

namespace {

// damage edits a copy of the file in place, finding its target through offsets taken from the
// undamaged layout. status and message are what a decoder fed from the start must report.
struct Damage_Case {
  const char *what;
  std::function<void(std::string *, const Layered_File &)> damage;
  lg_status status;
  const char *message; // a part of the message
};

// The first two cases leave the checksum wrong and expect it to be reported. The others change
// fields and then rewrite the checksum over them, so that the reader gets past it to the
// comparison of fields that the case is about.
std::vector<Damage_Case> Damage_Cases() {
  return {
      {"a byte of layer 2 of group 2",
       [](std::string *f, const Layered_File &l) {
         // Records and layers are counted from 0 here and from 1 in messages: records[1] is group
         // 2, and skipping layer_size(0) bytes leads into layer 2.
         const Layered_Record &r = l.records[1];
         (*f)[r.layers_offset() + r.layer_size(0) + 3] ^= 0x20;
       },
       LG_ERROR_CORRUPT, "group 2 damaged (layer 2 checksum mismatch)"},
      {"a byte of the layer table of group 1",
       [](std::string *f, const Layered_File &l) { (*f)[l.records[0].entry_offsets[1]] ^= 0x01; },
       LG_ERROR_CORRUPT, "group 1 damaged (record checksum mismatch)"},
      {"a table giving a plane more than its stream",
       [](std::string *f, const Layered_File &l) {
         const Layered_Record &r = l.records[0];
         // The stream size of plane U made 1 (its layers hold more), the fields re-checksummed.
         const size_t at = r.offset + 16 + 8 + 4;
         (*f)[at] = 1, (*f)[at + 1] = 0, (*f)[at + 2] = 0, (*f)[at + 3] = 0;
         // Without a fresh checksum the reader would stop at a record checksum mismatch, as in the
         // case before, and never compare the sizes.
         Rewrite_Head_Crc(f, r);
       },
       LG_ERROR_CORRUPT, "group 1 damaged (layer table disagrees with the stream sizes)"},
      {"a record's layer bytes beyond its table",
       [](std::string *f, const Layered_File &l) {
         // The byte changed is the seventh of a count stored low byte first, where a 1 stands for
         // 2 to the power 48.
         const Layered_Record &r = l.records[0];
         (*f)[r.offset + 16 + 8 * static_cast<size_t>(r.planes) + 6] = 1; // far more than its layers
         Rewrite_Head_Crc(f, r);
       },
       LG_ERROR_CORRUPT, "group 1 damaged (layer table disagrees with the record's size)"},
      {"an index entry that disagrees with its record",
       [](std::string *f, const Layered_File &l) {
         (*f)[l.index_offset + 24 + 1] ^= 0x01; // group 1's first layer bytes (after a one-byte head size)
         // The index has its own checksum, which must fit again for the comparison with the record
         // to be reached.
         Rewrite_Index_Crc(f, l);
       },
       LG_ERROR_CORRUPT, "clip end index damaged (group 1 disagrees with its record)"},
  };
}

} // namespace

TEST(Layers, DamagedLayersTablesAndIndexAreNamed) {
  const std::string file = Encoded(Colour_Clip(), 0);
  const Layered_File parts = Take_Apart(file);
  for (const Damage_Case &c : Damage_Cases()) {
    SCOPED_TRACE(c.what);
    // A new copy for each case, so that damages do not add up.
    std::string bad = file;
    c.damage(&bad, parts);
    Decoder_Handle d = New_Decoder();
    lg_status status = lg_decoder_feed(d.get(), bad.data(), bad.size());
    // Damage may be reported while feeding or not until the end is declared; the first error is
    // the one compared.
    if (status == LG_OK) status = lg_decoder_feed_end(d.get());
    EXPECT_EQ(status, c.status);
    EXPECT_NE(std::string(lg_decoder_message(d.get())).find(c.message), std::string::npos) << lg_decoder_message(d.get());
    // Read by ranges, the same damage is found and named.
    Decoder_Handle r = New_Decoder();
    ASSERT_EQ(lg_decoder_set_file_size(r.get(), bad.size()), LG_OK);
    lg_status fed = lg_decoder_feed_at(r.get(), 0, bad.data(), bad.size());
    if (fed == LG_OK) {
      // Fed by ranges, damage inside a group may just mark that group while the feed succeeds.
      // Reading the marked group's frames then brings out the error.
      for (uint32_t g = 0; g < Clip_Info(r.get()).groups; ++g)
        if (Group_Info(r.get(), g).state == LG_GROUP_DAMAGED) {
          Test_Frames frames;
          const lg_group_info info = Group_Info(r.get(), g);
          fed = C_Read(r.get(), Colour_Clip(), info.first_frame, info.frames, 1, &frames);
        }
    }
    EXPECT_EQ(fed, c.status);
    const std::string message = lg_decoder_message(r.get());
    // The wording may differ when reading by ranges. It is enough that the message has the first 7
    // characters, which for the group cases is the group's name, such as "group 2".
    EXPECT_TRUE(message.find(c.message) != std::string::npos ||
                message.find(std::string(c.message).substr(0, 7)) != std::string::npos)
        << message;
  }
}

TEST(Layers, AFileCutShortIsNamedByWhereItEnds) {
  const std::string file = Encoded(Colour_Clip(), 0);
  const Layered_File parts = Take_Apart(file);
  // Group 2 is used so that a whole group lies before the cut and the number in the message is not
  // simply the first.
  const Layered_Record &r = parts.records[1];
  struct Case {
    size_t size;
    const char *message;
  };
  // The cuts move forward through the file: header, fields, layer table, layers, then the end
  // index. The fifth keeps layers 1 and 2 and a single byte of the next, so layer 3 is named.
  for (const Case &c : {Case{20, "cut short in its header"},
                        Case{r.offset + 10, "cut short in group 2 (its fields and layer table)"},
                        Case{r.table_offset + 5, "cut short in group 2 (its fields and layer table)"},
                        Case{r.layers_offset() + 2, "cut short in group 2 (layer 1)"},
                        Case{r.layers_offset() + r.layer_size(0) + r.layer_size(1) + 1, "cut short in group 2 (layer 3)"},
                        Case{parts.index_offset, "cut short after group 3 (its end index is missing)"},
                        Case{parts.index_offset + 20, "cut short in its end index"},
                        Case{file.size() - 3, "cut short in its end index"}}) {
    SCOPED_TRACE(c.message);
    Decoder_Handle d = New_Decoder();
    // A short file is no error while feeding, since more could follow. It becomes one when the end
    // is declared, with a status asking for more data and not one of corruption.
    ASSERT_EQ(lg_decoder_feed(d.get(), file.data(), c.size), LG_OK) << lg_decoder_message(d.get());
    EXPECT_EQ(lg_decoder_feed_end(d.get()), LG_ERROR_NEED_MORE_DATA);
    EXPECT_NE(std::string(lg_decoder_message(d.get())).find(c.message), std::string::npos) << lg_decoder_message(d.get());
  }
}

TEST(Layers, RangesPastTheFileOrChangedBytesAreRefused) {
  const std::string file = Encoded(Mono_Clip(), 0);
  Decoder_Handle d = New_Decoder();
  EXPECT_EQ(lg_decoder_feed_at(d.get(), 0, file.data(), 10), LG_ERROR_INVALID_ARGUMENT); // no size yet
  ASSERT_EQ(lg_decoder_set_file_size(d.get(), file.size()), LG_OK);
  // Five bytes from 4 before the end would reach one byte past the file.
  EXPECT_EQ(lg_decoder_feed_at(d.get(), file.size() - 4, file.data(), 5), LG_ERROR_INVALID_ARGUMENT);
  // The decoder now holds bytes 100 to 149.
  ASSERT_EQ(lg_decoder_feed_at(d.get(), 100, file.data() + 100, 50), LG_OK);
  std::string changed = file.substr(120, 50);
  // The altered byte is file offset 123, inside the part already held, so the two versions can be
  // compared and the conflict noticed.
  changed[3] ^= 1;
  EXPECT_EQ(lg_decoder_feed_at(d.get(), 120, changed.data(), changed.size()), LG_ERROR_CORRUPT);
  EXPECT_NE(std::string(lg_decoder_message(d.get())).find("the file changed"), std::string::npos);
  // Once a decoder is fed by ranges, feeding from the start is refused.
  EXPECT_EQ(lg_decoder_feed(d.get(), file.data(), 10), LG_ERROR_INVALID_ARGUMENT); // not mixed
  // The bytes held before stay usable.
  ASSERT_EQ(lg_decoder_feed_at(d.get(), 0, file.data(), file.size()), LG_OK) << lg_decoder_message(d.get());
  // The refused calls must leave the decoder able to take the true file and complete it.
  EXPECT_EQ(Clip_Info(d.get()).complete, 1);
}

// The C interface's decoder: bytes fed in any chunks, what the clip holds, frames into the caller's
// pictures.
#include <cmath>
#include <string>

#include "c_interface_support.h"
#include "clip_decoder.h"
#include "clip_layers.h"
#include "clip_rate.h"
#include "clip_reduction.h"

using namespace lossy_gray::detail;
using namespace lg_clip;

// Puts a C surface over one Clip_Decoder per handle: bytes go in, and clip facts, group facts,
// byte plans and frames come out. Feeding, planning and reading run their bodies through On, so a
// failure comes back as a status, with its text kept in the handle. A handle is fed either from
// the start of the file or by ranges once the file size is set; the decoder refuses to mix the
// two. Results are copied out by the size field of the caller's structure, so that field must be
// set first.
struct lg_decoder {
  // Written only when a call fails and not cleared by a later success, so it means something only
  // right after an error status.
  std::string message;
  Clip_Decoder decoder;
};

namespace {

template <class F> lg_status On(lg_decoder *d, F f) {
  if (d == nullptr) return LG_ERROR_INVALID_ARGUMENT;
  return lg_c::Guarded(&d->message, f);
}

} // namespace

extern "C" {

void lg_clip_info_init(lg_clip_info *info) {
  if (info == nullptr) return;
  *info = lg_clip_info();
  // Hand_Out copies no more than this many bytes, which keeps it inside the caller's structure.
  info->size = sizeof *info;
  info->scale = 1;
  info->frame_step = 1;
}

void lg_group_info_init(lg_group_info *info) {
  if (info == nullptr) return;
  *info = lg_group_info();
  info->size = sizeof *info;
}

void lg_read_result_init(lg_read_result *result) {
  if (result == nullptr) return;
  *result = lg_read_result();
  result->size = sizeof *result;
}

lg_status lg_decoder_create(lg_decoder **decoder) {
  if (decoder == nullptr) return LG_ERROR_INVALID_ARGUMENT;
  *decoder = new (std::nothrow) lg_decoder;
  // No handle means no place for a message, so a failed allocation is told by the status alone and
  // leaves *decoder null.
  return *decoder == nullptr ? LG_ERROR_OUT_OF_MEMORY : LG_OK;
}

void lg_decoder_destroy(lg_decoder *decoder) { delete decoder; }

// The pointer reaches into the handle: the next failing call may overwrite the text, and
// destroying the handle ends it.
const char *lg_decoder_message(const lg_decoder *decoder) { return decoder == nullptr ? "" : decoder->message.c_str(); }

lg_status lg_decoder_set_limits(lg_decoder *d, const lg_limits *limits) {
  // Works before or after lg_decoder_set_file_size: the decoder keeps the limits for a range
  // reader made later and passes them to one already there.
  return On(d, [&] { d->decoder.set_limits(lg_c::Limits_Of(limits)); });
}

lg_status lg_decoder_set_threads(lg_decoder *d, int threads) {
  return On(d, [&] {
    // 0 is resolved to Default_Threads at each read.
    if (threads < 0 || threads > 1024) throw Invalid("threads must be 0 (all cores) to 1024");
    d->decoder.set_threads(threads);
  });
}

lg_status lg_decoder_set_reduction(lg_decoder *d, uint32_t scale, uint32_t frame_step) {
  return On(d, [&] {
    Check_Reduction(scale, frame_step); // before the values are narrowed
    d->decoder.set_reduction(lossy_gray::Reduction{static_cast<int>(scale), static_cast<int>(frame_step)});
  });
}

lg_status lg_decoder_feed(lg_decoder *d, const void *data, size_t size) {
  return On(d, [&] {
    // A null pointer with size 0 passes as an empty chunk.
    if (data == nullptr && size != 0) throw Invalid("no bytes given");
    d->decoder.feed(static_cast<const unsigned char *>(data), size);
  });
}

lg_status lg_decoder_feed_end(lg_decoder *d) {
  return On(d, [&] { d->decoder.end(); });
}

lg_status lg_decoder_info(lg_decoder *d, lg_clip_info *out) {
  return On(d, [&] {
    // A size too small to cover even the size field shows that the structure was not initialised.
    if (out == nullptr || out->size < sizeof(size_t)) throw Invalid("info without its size field set");
    const Clip_Source &r = d->decoder.reader();
    if (!r.has_header()) throw Clip_Failure(LG_ERROR_NEED_MORE_DATA, "the clip header has not arrived");
    const Clip_File &c = r.clip();
    const lossy_gray::Reduction &reduction = d->decoder.reduction();
    // Size and frame rate are given after reduction, so they describe the pictures
    // lg_decoder_read_frames fills while this reduction is set.
    const Clip_Format f = Reduced_Format(c.format, reduction);
    lg_clip_info info;
    lg_clip_info_init(&info);
    info.file_version = static_cast<uint32_t>(c.version);
    info.width = static_cast<uint32_t>(f.width);
    info.height = static_cast<uint32_t>(f.height);
    info.depth = static_cast<uint32_t>(f.depth);
    info.chroma = static_cast<int32_t>(f.chroma);
    info.planes = f.planes();
    info.fps_num = f.rate_num;
    info.fps_den = f.rate_den;
    info.smoothing = c.smoothing;
    info.rate = c.rate;
    info.frames = Reduced_Frames(c.total_frames, reduction.frame_step);
    info.scale = static_cast<uint32_t>(reduction.scale);
    info.frame_step = static_cast<uint32_t>(reduction.frame_step);
    // Group numbers count from 1 for the caller and from 0 inside: a file starting at inner group
    // 4 reports 5. The index arguments of other calls still count from 0 within this file.
    info.first_group = c.first_group + 1;
    info.groups = static_cast<uint32_t>(r.groups().size());
    info.open_end = c.open_end ? 1 : 0;
    info.complete = r.intact() ? 1 : 0;
    lg_c::Hand_Out(info, out);
  });
}

lg_status lg_decoder_group_info(lg_decoder *d, uint32_t index, lg_group_info *out) {
  return On(d, [&] {
    if (out == nullptr || out->size < sizeof(size_t)) throw Invalid("info without its size field set");
    const Clip_Source &r = d->decoder.reader();
    // While the reader is unfinished the group may still turn up, so the caller is asked for more
    // data; afterwards the same index is an error.
    if (index >= r.groups().size())
      throw Clip_Failure(r.finished() ? LG_ERROR_INVALID_ARGUMENT : LG_ERROR_NEED_MORE_DATA,
                         "group index " + std::to_string(index) + " is not known");
    const Group_Entry &e = r.groups()[index];
    lg_group_info info;
    lg_group_info_init(&info);
    info.number = e.number + 1;
    const int step = d->decoder.reduction().frame_step;
    info.frames = static_cast<uint32_t>(Reduced_Frames(static_cast<uint64_t>(e.frames), step));
    // Counted over the whole clip, not this file, and on the same count lg_decoder_read_frames
    // expects for its first frame.
    info.first_frame = uint64_t{e.number} * Reduced_Group_Frames(step);
    info.rate = e.rate;
    // Entries past the last plane keep the zeros set by lg_group_info_init.
    for (size_t p = 0; p < e.sizes.size(); ++p) {
      info.plane_rate[p] = e.plane_rates[p];
      info.plane_bytes[p] = e.sizes[p];
    }
    info.layers = static_cast<uint32_t>(e.layers.size());
    info.record_offset = e.record_offset();
    info.head_bytes = e.head_bytes;
    // A group without layers counts only its head until that head has been read; a layered one
    // counts its streams from the outset.
    info.record_bytes = e.head_bytes + (e.layered() || e.head_read ? e.stream_bytes() : 0);
    info.bytes_held = d->decoder.record_held(index);
    // A negative rate means the group cannot be decoded now: head not read, data damaged or too
    // few bytes. The caller gets 0 for it, so only decodable tells this apart from a real rate of
    // 0.
    const float available = d->decoder.rate_available(index);
    info.rate_available = available < 0 ? 0 : available;
    info.decodable = available < 0 ? 0 : 1;
    const Group_State state = d->decoder.state(index);
    // Partial says only that some bytes are held; whether they suffice to decode is told by
    // decodable.
    info.state = state == Group_State::whole     ? LG_GROUP_WHOLE
                 : state == Group_State::partial ? LG_GROUP_PARTIAL
                 : state == Group_State::damaged ? LG_GROUP_DAMAGED
                                                 : LG_GROUP_MISSING;
    lg_c::Hand_Out(info, out);
  });
}

lg_status lg_decoder_read_frames(lg_decoder *d, uint64_t first, uint32_t count, double rate, lg_picture *pictures,
                                 lg_read_result *result) {
  return On(d, [&] {
    if (pictures == nullptr && count != 0) throw Invalid("no pictures given");
    if (result != nullptr && result->size < sizeof(size_t)) throw Invalid("result without its size field set");
    const Clip_Format f = Reduced_Format(d->decoder.reader().clip().format, d->decoder.reduction());
    // The decoder calls back only after all groups of the request have decoded, so a decoding
    // failure leaves the pictures untouched. Indices run from first on: with first 20 and count 3,
    // frames 20 to 22 land in pictures[0] to pictures[2].
    const Read_Outcome outcome = d->decoder.read(first, count, rate, [&](uint64_t index, const Frame &frame) {
      lg_c::Frame_To(f, frame, pictures[index - first]);
    });
    if (result != nullptr) {
      lg_read_result full;
      lg_read_result_init(&full);
      // The lowest rate among the groups read: asked for 0.4 with groups good for 0.5 and 0.25, it
      // reports 0.25.
      full.rate_reached = outcome.rate_reached;
      full.bytes_read = outcome.bytes_read;
      lg_c::Hand_Out(full, result);
    }
  });
}

uint32_t lg_decoder_metadata_count(const lg_decoder *d) {
  return d == nullptr ? 0 : static_cast<uint32_t>(d->decoder.reader().clip().metadata.size());
}

lg_status lg_decoder_metadata(const lg_decoder *d, uint32_t index, const char **key, const char **value) {
  if (d == nullptr || key == nullptr || value == nullptr) return LG_ERROR_INVALID_ARGUMENT;
  // The strings handed out stay owned by the decoder, so the caller copies what must outlive the
  // handle. Failures here leave the message as it was.
  const Metadata &m = d->decoder.reader().clip().metadata;
  if (index >= m.size()) return LG_ERROR_INVALID_ARGUMENT;
  *key = m[index].first.c_str();
  *value = m[index].second.c_str();
  return LG_OK;
}

} // extern "C"

namespace {

// The ranges the decoder's reader of ranges plans, written out as the C interface hands them.
template <class Layer_Bytes>
void Plan(lg_decoder *d, uint32_t first, uint32_t count, Layer_Bytes layer_bytes, lg_range *ranges, size_t capacity,
          size_t *needed) {
  if (needed == nullptr) throw Invalid("no count given (needed)");
  // Null ranges with capacity 0 is the way to ask for the count alone, before making room for the
  // ranges.
  if (ranges == nullptr && capacity != 0) throw Invalid("no ranges given");
  const Range_Reader *r = d->decoder.ranges();
  if (r == nullptr) throw Invalid("set the file size first (lg_decoder_set_file_size)");
  // Once the index is known, count 0 means all groups from first on: of 10 groups, first 4 gives 6
  // and first 10 gives 0.
  if (count == 0 && r->finished()) count = first < r->groups().size() ? static_cast<uint32_t>(r->groups().size() - first) : 0;
  const std::vector<Byte_Range> plan = r->plan(first, count, layer_bytes);
  *needed = plan.size();
  // Too little room is not a failure: with 5 ranges planned and capacity 3, three are written and
  // *needed says 5.
  for (size_t i = 0; i < plan.size() && i < capacity; ++i) ranges[i] = lg_range{plan[i].offset, plan[i].size};
}

} // namespace

extern "C" {

lg_status lg_decoder_set_file_size(lg_decoder *d, uint64_t size) {
  // Accepted once, and only before any byte has gone in through lg_decoder_feed.
  return On(d, [&] { d->decoder.set_file_size(size); });
}

lg_status lg_decoder_feed_at(lg_decoder *d, uint64_t offset, const void *data, size_t size) {
  return On(d, [&] {
    if (data == nullptr && size != 0) throw Invalid("no bytes given");
    d->decoder.feed_at(offset, static_cast<const unsigned char *>(data), size);
  });
}

lg_status lg_decoder_plan_rate(lg_decoder *d, uint32_t first, uint32_t count, double rate, lg_range *ranges,
                               size_t capacity, size_t *needed) {
  return On(d, [&] {
    // The same conversion Clip_Decoder::read applies, so a plan and a read at one rate start from
    // the same float.
    const float r = Reading_Rate(rate);
    Plan(d, first, count, [&](size_t g) { return d->decoder.ranges()->layer_bytes_at(g, r); }, ranges, capacity, needed);
  });
}

lg_status lg_decoder_plan_budgets(lg_decoder *d, uint32_t first, uint32_t count, const uint64_t *budgets,
                                  lg_range *ranges, size_t capacity, size_t *needed) {
  return On(d, [&] {
    // Plan would take 0 as all remaining groups, but count is also the length of budgets, which
    // would then be read past its end.
    if (count == 0) throw Invalid("no group given (count 0)");
    if (budgets == nullptr) throw Invalid("no budgets given");
    // Budgets are indexed from the first planned group: group first + 2 takes budgets[2].
    Plan(d, first, count,
         [&](size_t g) { return d->decoder.ranges()->layer_bytes_within(g, budgets[g - first]); }, ranges, capacity,
         needed);
  });
}

lg_status lg_decoder_group_bytes(lg_decoder *d, uint32_t index, double rate, uint64_t *bytes) {
  return On(d, [&] {
    if (bytes == nullptr) throw Invalid("no count given (bytes)");
    const float r = Reading_Rate(rate);
    const Range_Reader *ranges = d->decoder.ranges();
    const Clip_Source &source = d->decoder.reader();
    // Fed from the start, a group can be answered for as soon as it is listed; fed by ranges, the
    // reader must have finished first.
    if (!source.finished() && (ranges != nullptr || source.groups().size() <= index))
      throw Clip_Failure(LG_ERROR_NEED_MORE_DATA, "the clip's index has not arrived");
    if (index >= source.groups().size()) throw Invalid("group index " + std::to_string(index) + " is not in this file");
    if (ranges != nullptr) {
      *bytes = ranges->record_bytes_at(index, r);
      return;
    }
    // Only a layered group gets cheaper at a lower rate; any other counts its streams in full.
    const Group_Entry &e = source.groups()[index];
    *bytes = e.head_bytes + (e.layered() ? Layer_Bytes_At(source.clip().format, e.frames, Size_Of(e), r) : e.stream_bytes());
  });
}

} // extern "C"

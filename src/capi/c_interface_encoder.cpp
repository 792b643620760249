// The C interface's encoder: settings checked, frames copied in, the file handed out as it grows.
#include <memory>

#include "c_interface_support.h"
#include "clip_encoder.h"
#include "clip_rate.h"

using namespace lossy_gray::detail;
using namespace lg_clip;

// Takes a clip's settings once, then its frames one at a time, and hands the coded file back in
// pieces. lg_encoder_start builds the Clip_Encoder; metadata, frames, finish and output are
// refused until it has succeeded. Both push calls meet in lg_encoder_push_input, which reads
// pictures in the format fixed at the start. Failures inside On leave a message in the handle,
// while the plain queries answer by return value alone.
struct lg_encoder {
  std::string message;
  // Null until a start succeeds, which is how the other calls tell whether the handle has started.
  std::unique_ptr<Clip_Encoder> encoder;
  Clip_Format format;
  std::string handed; // the bytes of the last lg_encoder_take_output
};

namespace {

template <class F> lg_status On(lg_encoder *e, bool started, F f) {
  if (e == nullptr) return LG_ERROR_INVALID_ARGUMENT;
  return lg_c::Guarded(&e->message, [&] {
    // Checked inside Guarded so that a call made too early also leaves its message.
    if (started && !e->encoder) throw Invalid("lg_encoder_start has not been called");
    f();
  });
}

} // namespace

extern "C" {

void lg_encoder_settings_init(lg_encoder_settings *s) {
  if (s == nullptr) return;
  *s = lg_encoder_settings();
  // Settings_Of copies only this many bytes over the defaults, so fields missing from a shorter
  // structure keep their default values.
  s->size = sizeof *s;
  s->depth = 8;
  s->chroma = LG_CHROMA_MONO;
  s->fps_num = 25;
  s->fps_den = 1;
  s->rate = 1;
}

lg_status lg_encoder_create(lg_encoder **encoder) {
  if (encoder == nullptr) return LG_ERROR_INVALID_ARGUMENT;
  *encoder = new (std::nothrow) lg_encoder;
  return *encoder == nullptr ? LG_ERROR_OUT_OF_MEMORY : LG_OK;
}

void lg_encoder_destroy(lg_encoder *encoder) { delete encoder; }

const char *lg_encoder_message(const lg_encoder *encoder) { return encoder == nullptr ? "" : encoder->message.c_str(); }

lg_status lg_encoder_start(lg_encoder *e, const lg_encoder_settings *given) {
  return On(e, false, [&] {
    // A handle codes one clip, as nothing resets the encoder. A start that failed leaves it null
    // and may be tried again with other settings.
    if (e->encoder) throw Invalid("the encoder has already started");
    const lg_encoder_settings s = lg_c::Settings_Of(given, lg_encoder_settings_init);
    Clip_Encoder_Settings settings;
    settings.format = lg_c::Format_Of(s.width, s.height, s.depth, s.chroma, s.fps_num, s.fps_den);
    // Put as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(s.target_psnr >= 0 && s.target_psnr <= 200)) throw Invalid("target PSNR must be 0 (none) or up to 200 dB");
    settings.coding.rate = Encoding_Rate(s.rate);
    settings.coding.psnr_target = s.target_psnr;
    settings.coding.smoothing = s.smoothing;
    // Without this check the choice below would quietly turn an unknown value into uniform.
    if (s.allocation != LG_ALLOCATION_SHARED && s.allocation != LG_ALLOCATION_UNIFORM)
      throw Invalid("allocation must be LG_ALLOCATION_SHARED or LG_ALLOCATION_UNIFORM");
    settings.coding.allocation = s.allocation == LG_ALLOCATION_SHARED ? Allocation::shared : Allocation::uniform;
    if (s.psnr_kind != LG_PSNR_CLIP && s.psnr_kind != LG_PSNR_EACH_GROUP && s.psnr_kind != LG_PSNR_EACH_FRAME)
      throw Invalid("psnr_kind must be LG_PSNR_CLIP, LG_PSNR_EACH_GROUP or LG_PSNR_EACH_FRAME");
    settings.coding.psnr_kind = s.psnr_kind == LG_PSNR_CLIP         ? Psnr_Kind::clip
                                : s.psnr_kind == LG_PSNR_EACH_GROUP ? Psnr_Kind::each_group
                                                                    : Psnr_Kind::each_frame;
    settings.threads = s.threads;
    if (s.first_group == 0 && s.last_group != 0) throw Invalid("a part's first group counts from 1");
    // The caller's part counts from 1 and includes its last group; inside it counts from 0 and the
    // end is excluded. Groups 3 to 5 thus become first 2 and end 5, with the last number
    // unchanged.
    settings.first_group = s.first_group == 0 ? 0 : s.first_group - 1;
    settings.end_group = s.last_group;
    settings.version = s.file_version == 0 ? newest_clip_version : s.file_version;
    // Comes after all the checks, so refused settings never leave a half-started handle.
    e->encoder = std::make_unique<Clip_Encoder>(settings);
    e->format = settings.format;
  });
}

lg_status lg_encoder_set_metadata(lg_encoder *e, const char *key, const char *value) {
  return On(e, true, [&] {
    if (key == nullptr || value == nullptr) throw Invalid("metadata key or value missing");
    e->encoder->set_metadata(key, value);
  });
}

lg_status lg_encoder_push_input(lg_encoder *e, const lg_input_picture *frame) {
  return On(e, true, [&] {
    if (frame == nullptr) throw Invalid("no picture given");
    e->encoder->push(lg_c::Frame_From(e->format, *frame));
  });
}

lg_status lg_encoder_push_frame(lg_encoder *e, const lg_picture *frame) {
  // Passed on rather than read, so that a null picture gets the same status and message as in
  // lg_encoder_push_input.
  if (frame == nullptr) return lg_encoder_push_input(e, nullptr);
  const lg_input_picture input = lg_c::Input_Of(*frame);
  return lg_encoder_push_input(e, &input);
}

lg_status lg_encoder_finish(lg_encoder *e) {
  return On(e, true, [&] { e->encoder->finish(); });
}

lg_status lg_encoder_take_output(lg_encoder *e, const uint8_t **data, size_t *size) {
  return On(e, true, [&] {
    if (data == nullptr || size == nullptr) throw Invalid("no place for the output given");
    // The handle keeps the bytes so that the pointer outlives this call. The next take replaces
    // them, so the caller must write or copy them before taking again or destroying the handle.
    e->handed = e->encoder->take_output();
    *data = reinterpret_cast<const uint8_t *>(e->handed.data());
    *size = e->handed.size();
  });
}

uint64_t lg_encoder_frames(const lg_encoder *e) { return e == nullptr || !e->encoder ? 0 : e->encoder->frames(); }

uint32_t lg_encoder_groups_coded(const lg_encoder *e) { return e == nullptr || !e->encoder ? 0 : e->encoder->groups_coded(); }

lg_status lg_encoder_psnr_result(const lg_encoder *e, double *psnr, int32_t *reached) {
  // The order matters: the handle and its encoder are tested before the encoder is asked anything.
  // There is a result only after finishing, and only when a PSNR target above 0 was set.
  if (e == nullptr || !e->encoder || !e->encoder->finished() || !(e->encoder->target() > 0) || psnr == nullptr ||
      reached == nullptr)
    return LG_ERROR_INVALID_ARGUMENT;
  *psnr = e->encoder->psnr_reached();
  *reached = e->encoder->psnr_target_met() ? 1 : 0;
  return LG_OK;
}

} // extern "C"

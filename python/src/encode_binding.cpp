// encode: frames pushed to a library encoder with the GIL released, the clip file returned as bytes.
#include <cstdio>
#include <memory>

#include "core.h"

namespace lg_python {

namespace {

using Encoder_Handle = std::unique_ptr<lg_encoder, decltype(&lg_encoder_destroy)>;

// A zero frame of the clip's shape, pushed in place of the frames of groups before a part (the encoder
// only counts them) and of the one frame after it that marks the clip as going on.
class Blank_Frame {
public:
  Blank_Frame(const lg_encoder_settings &s) {
    const size_t bytes = s.depth > 8 ? 2 : 1;
    const int planes = s.chroma == LG_CHROMA_MONO ? 1 : 3;
    for (int p = 0; p < planes; ++p) {
      uint32_t w = 0, h = 0;
      if (lg_plane_size(s.width, s.height, s.chroma, p, &w, &h) != LG_OK) continue;
      samples_[p].assign(size_t(w) * h * bytes, 0);
      picture_.plane[p] = samples_[p].data();
      picture_.stride[p] = static_cast<ptrdiff_t>(w * bytes);
    }
  }
  const lg_picture *picture() const { return &picture_; }

private:
  std::vector<uint8_t> samples_[3];
  lg_picture picture_{};
};

using Metadata = std::vector<std::pair<std::string, std::string>>;

// Runs with the GIL released: returns LG_OK and the file, or the failure and its message.
lg_status Encode_Frames(const lg_encoder_settings &settings, const Metadata &metadata, const Plane_Frames &frames,
                        uint64_t lead_frames, uint64_t trail_frames, bool best_effort, std::string *file,
                        std::string *message) {
  lg_encoder *raw = nullptr;
  lg_status status = lg_encoder_create(&raw);
  if (status != LG_OK) return status;
  Encoder_Handle encoder(raw, lg_encoder_destroy);
  auto take = [&] {
    const uint8_t *data = nullptr;
    size_t size = 0;
    const lg_status taken = lg_encoder_take_output(raw, &data, &size);
    if (taken == LG_OK) file->append(reinterpret_cast<const char *>(data), size);
    return taken;
  };
  auto fail = [&](lg_status s) {
    *message = lg_encoder_message(raw);
    return s;
  };
  if ((status = lg_encoder_start(raw, &settings)) != LG_OK) return fail(status);
  for (const auto &pair : metadata)
    if ((status = lg_encoder_set_metadata(raw, pair.first.c_str(), pair.second.c_str())) != LG_OK) return fail(status);
  const uint64_t total = lead_frames + frames.frames() + trail_frames;
  std::unique_ptr<Blank_Frame> blank;
  if (lead_frames + trail_frames > 0) blank = std::make_unique<Blank_Frame>(settings);
  for (uint64_t i = 0; i < total; ++i) {
    const bool own = i >= lead_frames && i - lead_frames < frames.frames();
    const lg_picture picture = own ? frames.picture(static_cast<size_t>(i - lead_frames)) : *blank->picture();
    if ((status = lg_encoder_push_frame(raw, &picture)) != LG_OK) return fail(status);
    if ((status = take()) != LG_OK) return fail(status); // keep one copy of the file, not two
  }
  if ((status = lg_encoder_finish(raw)) != LG_OK) return fail(status);
  if ((status = take()) != LG_OK) return fail(status);
  if (settings.target_psnr > 0 && !best_effort) {
    // A target the ceiling does not reach is a failure, as in clip3d, unless the caller takes the best.
    double psnr = 0;
    int32_t reached = 0;
    if ((status = lg_encoder_psnr_result(raw, &psnr, &reached)) != LG_OK) return fail(status);
    if (!reached) {
      char text[160];
      std::snprintf(text, sizeof text, "target PSNR %.2f dB not reached: the ceiling rate %.4g gets %.2f dB", settings.target_psnr,
                    settings.rate, psnr);
      *message = text;
      return LG_ERROR_INVALID_ARGUMENT;
    }
  }
  return LG_OK;
}

py::bytes Encode(const std::vector<py::array> &planes, uint32_t width, uint32_t height, uint32_t depth,
                 int32_t chroma, double rate, double target_psnr, int32_t smoothing, int32_t threads,
                 uint32_t first_group, uint32_t last_group, int32_t file_version, uint32_t fps_num, uint32_t fps_den,
                 const Metadata &metadata, uint64_t lead_frames, uint64_t trail_frames, int32_t allocation,
                 int32_t psnr_kind, bool best_effort) {
  const Plane_Frames frames(planes);
  lg_encoder_settings s;
  lg_encoder_settings_init(&s);
  s.width = width;
  s.height = height;
  s.depth = depth;
  s.chroma = chroma;
  s.rate = rate;
  s.target_psnr = target_psnr;
  s.smoothing = smoothing;
  s.threads = threads;
  s.first_group = first_group;
  s.last_group = last_group;
  s.file_version = file_version;
  s.fps_num = fps_num;
  s.fps_den = fps_den;
  s.allocation = allocation;
  s.psnr_kind = psnr_kind;
  std::string file, message;
  lg_status status;
  {
    py::gil_scoped_release unlocked;
    status = Encode_Frames(s, metadata, frames, lead_frames, trail_frames, best_effort, &file, &message);
  }
  if (status != LG_OK) Raise_Failure(status, message);
  return py::bytes(file);
}

} // namespace

void Bind_Encode(py::module_ &m) {
  m.def("encode", &Encode, py::arg("planes"), py::arg("width"), py::arg("height"), py::arg("depth"),
        py::arg("chroma"), py::arg("rate"), py::arg("target_psnr"), py::arg("smoothing"), py::arg("threads"),
        py::arg("first_group"), py::arg("last_group"), py::arg("file_version"), py::arg("fps_num"),
        py::arg("fps_den"), py::arg("metadata"), py::arg("lead_frames") = 0, py::arg("trail_frames") = 0,
        py::arg("allocation") = 0, py::arg("psnr_kind") = 0, py::arg("best_effort") = false,
        "Codes (T, h, w) planes into a clip file; lead/trail blank frames place a part inside its clip.");
}

} // namespace lg_python

// Whole-file operations (cut, join, extract) and the library's frame error, with the GIL released.
#include <memory>

#include "core.h"

namespace lg_python {

namespace {

using Context_Handle = std::unique_ptr<lg_context, decltype(&lg_context_destroy)>;

// Runs `call` on a fresh context without the GIL; returns the buffer it filled as bytes.
template <class Call> py::bytes With_Context(int threads, Call call) {
  lg_context *raw = nullptr;
  lg_status status = lg_context_create(&raw);
  // There is no context to hold a message yet, so the status text is used.
  if (status != LG_OK) Raise_Failure(status, "");
  Context_Handle context(raw, lg_context_destroy);
  lg_buffer out{};
  {
    // Python objects are off limits in this block. The callers take raw pointers out of their
    // arguments beforehand, and the callable passes on just those.
    py::gil_scoped_release unlocked;
    status = lg_context_set_threads(raw, threads);
    // A rejected thread count skips the operation, and its own status and message are reported
    // below.
    if (status == LG_OK) status = call(raw, &out);
  }
  // Runs with the GIL back and the context still alive, which the message needs.
  if (status != LG_OK) Raise_Failure(status, lg_context_message(raw));
  // The bytes object takes its own copy, so the library's buffer can be freed right after.
  py::bytes result(reinterpret_cast<const char *>(out.data), out.size);
  lg_buffer_free(&out);
  return result;
}

py::bytes Cut(const py::bytes &clip, double rate, int threads) {
  // Views the Python object's own memory without a copy. The argument keeps the object alive for
  // the whole call, and bytes objects do not change.
  const std::string_view bytes = clip;
  return With_Context(threads, [&](lg_context *c, lg_buffer *out) {
    return lg_clip_cut(c, bytes.data(), bytes.size(), rate, out);
  });
}

py::bytes Join(const std::vector<py::bytes> &parts, const std::vector<std::string> &names) {
  // The library takes parallel arrays of pointers, sizes and labels. The views point into parts
  // and the labels into names, both of which outlive the call.
  std::vector<std::string_view> views(parts.begin(), parts.end());
  std::vector<const void *> data;
  std::vector<size_t> sizes;
  std::vector<const char *> labels;
  for (const std::string_view &v : views) {
    data.push_back(v.data());
    sizes.push_back(v.size());
  }
  for (const std::string &n : names) labels.push_back(n.c_str());
  // Brings the labels to one per part: extra names are dropped and absent ones become null, which
  // lg_clip_join_named replaces. Three parts with the single name "a" are reported as "a", "part
  // 2" and "part 3".
  labels.resize(views.size(), nullptr);
  // Joining does not use the context's thread count, so 1 is as good as any accepted value.
  return With_Context(1, [&](lg_context *c, lg_buffer *out) {
    return lg_clip_join_named(c, data.data(), sizes.data(), labels.data(), data.size(), out);
  });
}

py::bytes Extract(const py::bytes &clip, uint32_t number, int plane) {
  const std::string_view bytes = clip;
  // As with joining, the thread count plays no part in an extraction.
  return With_Context(1, [&](lg_context *c, lg_buffer *out) {
    return lg_clip_extract(c, bytes.data(), bytes.size(), number, plane, out);
  });
}

// Per frame, each plane's mean squared error of b against a: a (T, planes) float64 array.
py::array_t<double> Frame_Mse(const std::vector<py::array> &a, const std::vector<py::array> &b, uint32_t width,
                              uint32_t height, uint32_t depth, int32_t chroma) {
  const Plane_Frames fa(a), fb(b);
  // Plane_Frames has checked that the planes within each clip agree on the frame count; this
  // compares the two clips with each other.
  if (fa.frames() != fb.frames() || a.size() != b.size()) throw py::value_error("the two clips differ in shape");
  py::array_t<double> mse({static_cast<py::ssize_t>(fa.frames()), static_cast<py::ssize_t>(a.size())});
  // Fetched while the GIL is held; the loop below then writes through the plain pointer.
  double *out = mse.mutable_data();
  const size_t planes = a.size();
  lg_status status = LG_OK;
  {
    py::gil_scoped_release unlocked;
    // Stops at the first failing frame; the partly filled array is dropped when the failure is
    // raised.
    for (size_t t = 0; t < fa.frames() && status == LG_OK; ++t) {
      const lg_picture pa = fa.picture(t), pb = fb.picture(t);
      // Zeroed because the copy below also runs after a failed comparison, which may have set
      // nothing.
      double m[3] = {0, 0, 0};
      status = lg_frame_mse(width, height, depth, chroma, &pa, &pb, m);
      // Row-major place: with 3 planes, frame 2 and plane 1 land at index 7.
      for (size_t p = 0; p < planes; ++p) out[t * planes + p] = m[p];
    }
  }
  // lg_frame_mse keeps its message to itself, so the status text is all there is to report.
  if (status != LG_OK) Raise_Failure(status, "");
  return mse;
}

// The library's PSNR of frames from their summed squared errors.
double Psnr(const std::vector<double> &errors, uint64_t frame_samples, double peak, int32_t summary) {
  double value = 0;
  const lg_status status = lg_psnr(errors.data(), errors.size(), frame_samples, peak, summary, &value);
  // lg_psnr returns a bare status, so the likely causes are spelled out here.
  if (status != LG_OK) Raise_Failure(status, "PSNR of frames: no frames, or a count, peak or summary out of range");
  return value;
}

py::tuple Plane_Size(uint32_t width, uint32_t height, int32_t chroma, int plane) {
  uint32_t w = 0, h = 0;
  const lg_status status = lg_plane_size(width, height, chroma, plane, &w, &h);
  if (status != LG_OK) Raise_Failure(status, "");
  // Width comes first, the reverse of the (h, w) order in the arrays' shapes.
  return py::make_tuple(w, h);
}

} // namespace

void Bind_Operations(py::module_ &m) {
  // The argument names are part of the Python interface: renaming one breaks callers that pass it
  // by keyword.
  m.def("cut", &Cut, py::arg("clip"), py::arg("rate"), py::arg("threads"));
  m.def("join", &Join, py::arg("parts"), py::arg("names"));
  m.def("extract", &Extract, py::arg("clip"), py::arg("number"), py::arg("plane"));
  m.def("frame_mse", &Frame_Mse, py::arg("a"), py::arg("b"), py::arg("width"), py::arg("height"), py::arg("depth"),
        py::arg("chroma"));
  m.def("psnr", &Psnr, py::arg("errors"), py::arg("frame_samples"), py::arg("peak"), py::arg("summary"));
  m.def("plane_size", &Plane_Size, py::arg("width"), py::arg("height"), py::arg("chroma"), py::arg("plane"));
}

} // namespace lg_python

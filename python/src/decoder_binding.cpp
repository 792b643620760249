// Decoder: a library decoder fed bytes as they arrive; reads frames into new numpy planes with the
// GIL released. Python threads may share one object, the library's handle one thread at a time: every
// call on it runs under a lock, taken with the GIL released.
#include <memory>
#include <mutex>

#include "core.h"

namespace lg_python {

namespace {

// Feeds one library decoder from Python and hands back decoded planes. Bytes enter through feed
// until feed_end, info and group_info describe what has arrived so far, and read decodes frames
// into new numpy arrays. These methods reach the handle through the private call, which drops the
// GIL, takes lock_, runs the library function and raises a failure once the GIL is held again.
// Python objects are therefore built or examined outside the callable given to it, and library
// results come back through plain C++ locals.
class Decoder {
public:
  Decoder() {
    lg_decoder *raw = nullptr;
    const lg_status status = lg_decoder_create(&raw);
    // No handle exists to ask for a message, so the empty text makes Raise_Failure use the status
    // text.
    if (status != LG_OK) Raise_Failure(status, "");
    handle_.reset(raw);
  }

  void set_limits(uint64_t max_samples, uint64_t max_memory, uint64_t max_frames) {
    lg_limits limits;
    // Sets the struct's size field and defaults; it has to come before the three assignments,
    // which it would otherwise overwrite.
    lg_limits_init(&limits);
    limits.max_samples = max_samples;
    limits.max_memory = max_memory;
    limits.max_frames = max_frames;
    call([&] { return lg_decoder_set_limits(raw(), &limits); });
  }

  void set_threads(int threads) {
    call([&] { return lg_decoder_set_threads(raw(), threads); });
  }

  void set_reduction(uint32_t scale, uint32_t frame_step) {
    call([&] { return lg_decoder_set_reduction(raw(), scale, frame_step); });
  }

  void feed(const py::buffer &chunk) {
    // The view holds the Python buffer until this method returns, so view.ptr stays valid while
    // the GIL is released.
    const py::buffer_info view = chunk.request();
    // The library counts bytes and the buffer counts items: 100 items of 2 bytes give 200.
    const size_t size = static_cast<size_t>(view.size * view.itemsize);
    call([&] { return lg_decoder_feed(raw(), view.ptr, size); });
  }

  void feed_end() {
    call([&] { return lg_decoder_feed_end(raw()); });
  }

  // None until the clip header has arrived.
  py::object info() {
    lg_clip_info i;
    lg_clip_info_init(&i);
    // The one tolerated status means the header is incomplete and gives None; other failures still
    // raise.
    if (!call([&] { return lg_decoder_info(raw(), &i); }, LG_ERROR_NEED_MORE_DATA)) return py::none();
    py::dict d;
    d["file_version"] = i.file_version;
    d["width"] = i.width;
    d["height"] = i.height;
    d["depth"] = i.depth;
    d["chroma"] = i.chroma;
    d["planes"] = i.planes;
    d["fps"] = py::make_tuple(i.fps_num, i.fps_den);
    d["smoothing"] = i.smoothing;
    d["rate"] = i.rate;
    d["frames"] = i.frames;
    d["first_group"] = i.first_group;
    d["groups"] = i.groups;
    d["open_end"] = i.open_end != 0;
    d["complete"] = i.complete != 0;
    d["scale"] = i.scale;
    d["frame_step"] = i.frame_step;
    return std::move(d);
  }

  py::dict group_info(uint32_t index) {
    lg_group_info g;
    lg_group_info_init(&g);
    call([&] { return lg_decoder_group_info(raw(), index, &g); });
    py::dict d;
    d["number"] = g.number;
    d["frames"] = g.frames;
    d["first_frame"] = g.first_frame;
    d["rate"] = g.rate;
    d["plane_rate"] = py::make_tuple(g.plane_rate[0], g.plane_rate[1], g.plane_rate[2]);
    d["plane_bytes"] = py::make_tuple(g.plane_bytes[0], g.plane_bytes[1], g.plane_bytes[2]);
    d["rate_available"] = g.rate_available;
    d["state"] = g.state;
    d["decodable"] = g.decodable != 0;
    d["layers"] = g.layers;
    d["record_offset"] = g.record_offset;
    d["record_bytes"] = g.record_bytes;
    d["head_bytes"] = g.head_bytes;
    d["bytes_held"] = g.bytes_held;
    return d;
  }

  // Frames first .. first + count - 1 as one (count, h, w) array per plane, with the lowest rate any
  // group was decoded at and the stream bytes read.
  py::tuple read(uint64_t first, uint32_t count, double rate) {
    lg_clip_info i;
    lg_clip_info_init(&i);
    // Nothing is tolerated here, unlike in info: without a header the planes cannot be sized, so
    // the call raises.
    call([&] { return lg_decoder_info(raw(), &i); });
    // Must agree with the sample size the library writes: one byte at depth 8, two at depth 10.
    const py::dtype type = i.depth > 8 ? py::dtype::of<uint16_t>() : py::dtype::of<uint8_t>();
    std::vector<py::array> planes;
    for (int p = 0; p < i.planes; ++p) {
      uint32_t w = 0, h = 0;
      if (lg_plane_size(i.width, i.height, i.chroma, p, &w, &h) != LG_OK) throw py::value_error("bad clip layout");
      planes.emplace_back(type, std::vector<py::ssize_t>{static_cast<py::ssize_t>(count), h, w});
    }
    // Shares the arrays in planes, so the pictures point into the memory that is returned and the
    // library decodes straight into it.
    const Plane_Frames frames(planes);
    std::vector<lg_picture> pictures(count);
    // The pointers are worked out before the call because picture uses numpy arrays, which need
    // the GIL.
    for (uint32_t t = 0; t < count; ++t) pictures[t] = frames.picture(t);
    lg_read_result result;
    lg_read_result_init(&result);
    call([&] { return lg_decoder_read_frames(raw(), first, count, rate, pictures.data(), &result); });
    return py::make_tuple(py::cast(planes), result.rate_reached, result.bytes_read);
  }

  py::list metadata() {
    std::vector<std::pair<std::string, std::string>> found;
    // Count and entries are read under one lock, so no other thread's call can change the list
    // between them. The strings are copied into C++ ones because Python objects cannot be made
    // without the GIL.
    call([&] {
      const uint32_t n = lg_decoder_metadata_count(raw());
      for (uint32_t k = 0; k < n; ++k) {
        const char *key = nullptr, *value = nullptr;
        // An entry that cannot be read is left out rather than failing the whole list.
        if (lg_decoder_metadata(raw(), k, &key, &value) == LG_OK) found.emplace_back(key, value);
      }
      return LG_OK;
    });
    py::list pairs;
    for (const auto &pair : found) pairs.append(py::make_tuple(pair.first, pair.second));
    return pairs;
  }

private:
  lg_decoder *raw() const { return handle_.get(); }

  // Runs `library_call` on the handle without the GIL and under the lock; raises its failure, except
  // `tolerated`, for which it returns false.
  template <class Call> bool call(Call library_call, lg_status tolerated = LG_OK) {
    lg_status status;
    std::string message;
    {
      py::gil_scoped_release unlocked;
      // Taken after the GIL is dropped and released before it is regained. A thread waiting for
      // the lock with the GIL held would block the lock's owner, which needs the GIL to finish.
      std::lock_guard<std::mutex> one_at_a_time(lock_);
      status = library_call();
      // Copied under the lock, since another thread's next call may replace the handle's text.
      if (status != LG_OK) message = lg_decoder_message(raw());
    }
    if (status == LG_OK) return true;
    // With the default LG_OK this never matches, as success has already returned, so every failure
    // raises.
    if (status == tolerated) return false;
    Raise_Failure(status, message);
  }

  std::mutex lock_;
  // Starts null, so a constructor that raises destroys nothing.
  std::unique_ptr<lg_decoder, decltype(&lg_decoder_destroy)> handle_{nullptr, lg_decoder_destroy};
};

} // namespace

void Bind_Decoder(py::module_ &m) {
  // The methods need no GIL guard here: call releases it itself, and the code around it handles
  // Python objects.
  py::class_<Decoder>(m, "Decoder")
      .def(py::init<>())
      .def("set_limits", &Decoder::set_limits, py::arg("max_samples"), py::arg("max_memory"), py::arg("max_frames"))
      .def("set_threads", &Decoder::set_threads)
      .def("set_reduction", &Decoder::set_reduction, py::arg("scale"), py::arg("frame_step"))
      .def("feed", &Decoder::feed)
      .def("feed_end", &Decoder::feed_end)
      .def("info", &Decoder::info)
      .def("group_info", &Decoder::group_info)
      .def("read", &Decoder::read, py::arg("first"), py::arg("count"), py::arg("rate"))
      .def("metadata", &Decoder::metadata);
}

} // namespace lg_python

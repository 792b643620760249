// The C interface's whole-file operations (cut, join, extract) and the context that carries their
// limits, threads and message.
#include <vector>

#include "c_interface_support.h"
#include "clip_operations.h"

using namespace lossy_gray::detail;
using namespace lg_clip;

// Runs cut, join and extract on clips held in memory, with a context that keeps limits, thread
// count and the failure message between calls. Each operation goes through On, which empties the
// output, runs the work under Guarded and copies the resulting bytes into the caller's buffer.
// Settings apply to operations started after them, and the thread count matters to cutting alone.
// Nothing here locks, so a context serves one call at a time.
struct lg_context {
  std::string message;
  Clip_Limits limits;
  int threads = 0;
};

namespace {

template <class F> lg_status On(lg_context *c, lg_buffer *out, F f) {
  if (c == nullptr) return LG_ERROR_INVALID_ARGUMENT;
  // Done first so that a failure leaves an empty buffer. Earlier contents are not freed, so the
  // caller must release them before reusing it.
  if (out != nullptr) *out = lg_buffer();
  std::string bytes;
  const lg_status status = lg_c::Guarded(&c->message, [&] {
    // Tested inside Guarded so that the context's message can say what was wrong.
    if (out == nullptr) throw Invalid("no output buffer given");
    bytes = f();
  });
  if (status != LG_OK) return status;
  const lg_status given = lg_c::Give(std::move(bytes), out);
  // Give runs outside Guarded and returns just a status, so the message is set by hand.
  if (given != LG_OK) c->message = "out of memory";
  return given;
}

} // namespace

extern "C" {

lg_status lg_context_create(lg_context **context) {
  if (context == nullptr) return LG_ERROR_INVALID_ARGUMENT;
  *context = new (std::nothrow) lg_context;
  // The nothrow form of new yields null instead of an exception, which must not cross into C.
  return *context == nullptr ? LG_ERROR_OUT_OF_MEMORY : LG_OK;
}

void lg_context_destroy(lg_context *context) { delete context; }

// The text belongs to the context: copy it before the next call on that context or its
// destruction.
const char *lg_context_message(const lg_context *context) { return context == nullptr ? "" : context->message.c_str(); }

lg_status lg_context_set_limits(lg_context *c, const lg_limits *limits) {
  if (c == nullptr) return LG_ERROR_INVALID_ARGUMENT;
  return lg_c::Guarded(&c->message, [&] { c->limits = lg_c::Limits_Of(limits); });
}

lg_status lg_context_set_threads(lg_context *c, int threads) {
  if (c == nullptr) return LG_ERROR_INVALID_ARGUMENT;
  return lg_c::Guarded(&c->message, [&] {
    // Throws before the assignment, so a refused number keeps the previous setting.
    if (threads < 0 || threads > 1024) throw Invalid("threads must be 0 (all cores) to 1024");
    c->threads = threads;
  });
}

lg_status lg_clip_cut(lg_context *c, const void *clip, size_t size, double rate, lg_buffer *out) {
  return On(c, out, [&] {
    // A null pointer with size 0 counts as an empty clip and is left for Cut_Clip to judge.
    if (clip == nullptr && size != 0) throw Invalid("no clip given");
    return Cut_Clip(static_cast<const unsigned char *>(clip), size, rate, c->limits, c->threads);
  });
}

lg_status lg_clip_join(lg_context *c, const void *const *parts, const size_t *sizes, size_t count, lg_buffer *out) {
  return lg_clip_join_named(c, parts, sizes, nullptr, count, out);
}

lg_status lg_clip_join_named(lg_context *c, const void *const *parts, const size_t *sizes, const char *const *names,
                             size_t count, lg_buffer *out) {
  return On(c, out, [&] {
    if (count != 0 && (parts == nullptr || sizes == nullptr)) throw Invalid("no parts given");
    std::vector<Clip_Part> list;
    for (size_t i = 0; i < count; ++i) {
      Clip_Part p;
      // Points at the caller's memory, which must last until the join returns.
      p.data = static_cast<const unsigned char *>(parts[i]);
      p.size = sizes[i];
      // Numbers start at 1: names {"a", null} give "a" and "part 2", and no names at all give
      // "part 1" onwards.
      p.name = names != nullptr && names[i] != nullptr ? names[i] : "part " + std::to_string(i + 1);
      list.push_back(p);
    }
    return Join_Clips(list, c->limits);
  });
}

lg_status lg_clip_extract(lg_context *c, const void *clip, size_t size, uint32_t number, int plane, lg_buffer *out) {
  return On(c, out, [&] {
    if (clip == nullptr && size != 0) throw Invalid("no clip given");
    return Extract_Stream(static_cast<const unsigned char *>(clip), size, number, plane, c->limits);
  });
}

} // extern "C"

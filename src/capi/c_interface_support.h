// What the C interface's files share: the handles' message, the guard that turns every C++ failure into
// a status and a message (no exception crosses the interface), settings read up to the size the caller
// knows of, and frames moved between the caller's pictures and the clip layer.
#ifndef LG_C_INTERFACE_SUPPORT_H
#define LG_C_INTERFACE_SUPPORT_H

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "clip_failure.h"
#include "clip_file.h"
#include "clip_format.h"
#include "lossy_gray/codec.h"
#include "lossy_gray/lossy_gray.h"

namespace lossy_gray::detail::lg_c {

// Runs f, keeping the message of a failure in *message.
template <class F> lg_status Guarded(std::string *message, F f) {
  try {
    f();
    return LG_OK;
  } catch (const lg_clip::Clip_Failure &e) {
    *message = e.what();
    return e.status();
  } catch (const lossy_gray::Error &e) {
    *message = e.what();
    return e.kind() == lossy_gray::Error::Kind::out_of_memory ? LG_ERROR_OUT_OF_MEMORY : LG_ERROR_CORRUPT;
  } catch (const std::bad_alloc &) {
    *message = "out of memory";
    return LG_ERROR_OUT_OF_MEMORY;
  } catch (const std::exception &e) {
    *message = e.what();
    return LG_ERROR_INVALID_ARGUMENT;
  } catch (...) {
    *message = "unexpected failure";
    return LG_ERROR_INVALID_ARGUMENT;
  }
}

// The caller's settings over the defaults, as far as the caller's structure goes.
template <class T> T Settings_Of(const T *given, void (*init)(T *)) {
  T s;
  init(&s);
  if (given == nullptr || given->size < sizeof(size_t)) throw lg_clip::Invalid("settings without their size field set");
  std::memcpy(&s, given, std::min(given->size, sizeof(T)));
  s.size = sizeof(T);
  return s;
}

// Copies `full` into the caller's structure, as far as it goes.
template <class T> void Hand_Out(const T &full, T *out) {
  const size_t size = out->size;
  std::memcpy(out, &full, std::min(size, sizeof(T)));
  out->size = size;
}

lg_clip::Clip_Limits Limits_Of(const lg_limits *limits);
lg_clip::Clip_Format Format_Of(uint32_t width, uint32_t height, uint32_t depth, int32_t chroma, uint32_t fps_num,
                               uint32_t fps_den);
// The picture's samples as a frame; a sample above the depth is refused.
lg_clip::Frame Frame_From(const lg_clip::Clip_Format &f, const lg_input_picture &picture);
lg_input_picture Input_Of(const lg_picture &picture);
void Frame_To(const lg_clip::Clip_Format &f, const lg_clip::Frame &frame, const lg_picture &picture);
lg_status Give(std::string bytes, lg_buffer *out);

} // namespace lossy_gray::detail::lg_c

#endif

// Library failures as lossy_gray.Error, and numpy planes as the library's pictures.
#include <stdexcept>

#include "core.h"

namespace lg_python {

void Raise_Failure(lg_status status, const std::string &message) {
  py::object error = py::module_::import("lossy_gray._errors").attr("Error");
  const std::string text = message.empty() ? std::string(lg_status_text(status)) : message;
  PyErr_SetObject(error.ptr(), py::make_tuple(text, static_cast<int>(status), lg_status_text(status)).ptr());
  throw py::error_already_set();
}

Plane_Frames::Plane_Frames(const std::vector<py::array> &planes) : arrays_(planes) {
  if (arrays_.empty() || arrays_.size() > 3) throw py::value_error("one or three planes expected");
  for (const py::array &a : arrays_) {
    // Compared by kind and size: equal dtypes need not be the same object (one that was pickled is not).
    const bool sample_type = a.dtype().kind() == 'u' && (a.itemsize() == 1 || a.itemsize() == 2);
    if (a.ndim() != 3 || !sample_type || a.strides(2) != a.itemsize())
      throw py::value_error("planes must be (frames, height, width) uint8 or uint16 arrays with contiguous rows");
    if (static_cast<size_t>(a.shape(0)) != static_cast<size_t>(arrays_[0].shape(0)))
      throw py::value_error("planes hold different numbers of frames");
  }
  frames_ = static_cast<size_t>(arrays_[0].shape(0));
}

lg_picture Plane_Frames::picture(size_t t) const {
  lg_picture p{};
  for (size_t i = 0; i < arrays_.size(); ++i) {
    const py::array &a = arrays_[i];
    // The library only reads the samples of an encoded frame; it takes a plain pointer for both ways.
    p.plane[i] = const_cast<char *>(static_cast<const char *>(a.data())) + static_cast<ptrdiff_t>(t) * a.strides(0);
    p.stride[i] = a.strides(1);
  }
  return p;
}

} // namespace lg_python

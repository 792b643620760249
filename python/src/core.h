// Shared pieces of the extension module: failures turned into Python exceptions, numpy planes seen as
// the library's pictures, and the registration of each part of the module.
#ifndef LOSSY_GRAY_PYTHON_CORE_H
#define LOSSY_GRAY_PYTHON_CORE_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include <lossy_gray/lossy_gray.h>

namespace lg_python {

namespace py = pybind11;

// Raises lossy_gray.Error carrying the status and the handle's message. Call with the GIL held.
[[noreturn]] void Raise_Failure(lg_status status, const std::string &message);

// One frame's planes laid out for the library, taken from (T, h, w) arrays whose rows are contiguous.
class Plane_Frames {
public:
  // `planes`: 1 or 3 arrays of the same frame count, uint8 or native uint16. Holds references to them.
  explicit Plane_Frames(const std::vector<py::array> &planes);
  size_t frames() const { return frames_; }
  // The picture of frame t (pointers into the arrays; no copy).
  lg_picture picture(size_t t) const;

private:
  std::vector<py::array> arrays_;
  size_t frames_ = 0;
};

void Bind_Encode(py::module_ &m);
void Bind_Decoder(py::module_ &m);
void Bind_Operations(py::module_ &m);

} // namespace lg_python

#endif

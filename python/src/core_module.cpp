// The extension module lossy_gray._core: a thin layer on the library's C interface. Argument checks
// with friendly messages live in the Python package; this layer releases the GIL around all coding.
#include "core.h"

PYBIND11_MODULE(_core, m) {
  m.doc() = "Low-level binding of the lossy_gray C interface (use the lossy_gray package instead).";
  m.def("version", [] { return std::string(lg_version_string()); });
  m.attr("GROUP_FRAMES") = LG_GROUP_FRAMES;
  m.attr("MIN_CODED_SIDE") = LG_MIN_CODED_SIDE;
  m.attr("MAX_SIDE") = LG_MAX_SIDE;
  m.attr("MAX_RATE") = LG_MAX_RATE;
  m.attr("RATE_ALL") = LG_RATE_ALL;
  m.attr("ALLOCATIONS") = pybind11::dict(pybind11::arg("shared") = static_cast<int>(LG_ALLOCATION_SHARED),
                                   pybind11::arg("uniform") = static_cast<int>(LG_ALLOCATION_UNIFORM));
  m.attr("PSNR_KINDS") = pybind11::dict(pybind11::arg("clip") = static_cast<int>(LG_PSNR_CLIP),
                                  pybind11::arg("group") = static_cast<int>(LG_PSNR_EACH_GROUP),
                                  pybind11::arg("frame") = static_cast<int>(LG_PSNR_EACH_FRAME));
  m.attr("PSNR_ERROR_FREE") = LG_PSNR_ERROR_FREE;
  m.attr("PSNR_SUMMARIES") = pybind11::dict(pybind11::arg("of_mean") = static_cast<int>(LG_PSNR_OF_MEAN),
                                      pybind11::arg("mean") = static_cast<int>(LG_PSNR_MEAN),
                                      pybind11::arg("worst") = static_cast<int>(LG_PSNR_WORST));
  lg_python::Bind_Encode(m);
  lg_python::Bind_Decoder(m);
  lg_python::Bind_Operations(m);
}

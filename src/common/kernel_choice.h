// Which form of the speed-critical kernels a coding session runs: the fast form, or its plain twin (the
// straightforward code the fast form replaced). Both give the same bytes and values; the plain twin is
// kept so that tests can hold the fast form to it and benchmarks can measure the gain.
#ifndef LG_KERNEL_CHOICE_H
#define LG_KERNEL_CHOICE_H

namespace lossy_gray::detail {

enum class Kernels { fast, plain };

} // namespace lossy_gray::detail

#endif

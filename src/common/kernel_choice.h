// Which form of the speed-critical kernels a template is instantiated for: the fast form, or its plain
// twin (the straightforward code the fast form replaced). Both give the same bytes and values. The
// library instantiates the fast form alone; the plain one is instantiated in testing/ (and the tests),
// so that tests can hold the fast form to it and benchmarks can measure the gain.
#ifndef LG_KERNEL_CHOICE_H
#define LG_KERNEL_CHOICE_H

namespace lossy_gray::detail {

enum class Kernels { fast, plain };

} // namespace lossy_gray::detail

#endif

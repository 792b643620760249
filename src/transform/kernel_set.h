// Which instruction sets the fast transform kernels (wavelet_fast_kernels.cpp) can run on this processor.
#ifndef LG_KERNEL_SET_H
#define LG_KERNEL_SET_H

namespace lossy_gray::detail {

// Instruction sets the fast kernels are built for; each gives the same bits.
enum class Kernel_Set { Scalar, Sse2, Avx2, Avx512 };

// Whether this processor runs the set, and the best set it runs.
bool Kernel_Set_Available(Kernel_Set set);
Kernel_Set Best_Kernel_Set();

} // namespace lossy_gray::detail

#endif

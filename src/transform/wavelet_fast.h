// The fast forms of the temporal and spatial stages: the same bits as the plain stages of
// wavelet_transform.h, from filters evaluated in double precision with vector instructions. An output
// whose double value lies too close to a float rounding boundary, and is not known exact, is
// recomputed in long double.
#ifndef LG_WAVELET_FAST_H
#define LG_WAVELET_FAST_H

#include "kernel_set.h"
#include "wavelet_transform.h"

namespace lossy_gray::detail {

struct Fast_Options {
  int threads;        // 1 = everything on the calling thread; 0 = as Transform_Threads chooses
  Kernel_Set kernels; // must be available
};
// Threads chosen by the volume, the best instruction set.
Fast_Options Default_Fast_Options();

// Volumes of at least this many samples are transformed on several threads by default: at 1920x1088x16
// two threads take 1.7 times less wall time than one (about 8% more CPU time); at 352x288x16 they lose.
constexpr size_t Threaded_Transform_Samples = size_t{8} << 20;
// The threads a stage asked for 0 takes on v: the cores (at most 4) for a large volume, else 1; and 1
// on a thread inside a Transforms_Stay_Here, whose caller keeps the cores busy otherwise.
int Transform_Threads(const Volume_View &v);
// While alive, the calling thread's transforms stay on it (a clip's groups coded side by side).
class Transforms_Stay_Here {
public:
  Transforms_Stay_Here();
  ~Transforms_Stay_Here();
  Transforms_Stay_Here(const Transforms_Stay_Here &) = delete;
  Transforms_Stay_Here &operator=(const Transforms_Stay_Here &) = delete;

private:
  bool was_;
};

// What the kernels did: outputs written, outputs in vectors that failed the cheap bound of their block and
// were checked output by output, and outputs recomputed in long double.
struct Fast_Counts {
  unsigned long long outputs;
  unsigned long long rechecked;
  unsigned long long fallbacks;
};

// Stages with the semantics of the reference stages Forward_Temporal, Forward_Spatial_Reference,
// Inverse_Spatial_Reference and Inverse_Temporal (testing/wavelet_reference.h). They take their work
// memory themselves (std::bad_alloc when short of it).
// counts, when given, is increased by what the stage did.
void Forward_Temporal_Fast(const Volume_View &v, int levels, const Fast_Options &options,
                           Fast_Counts *counts = nullptr);
void Forward_Spatial_Fast(const Volume_View &v, int levels, int smoothing, const Fast_Options &options,
                          Fast_Counts *counts = nullptr);
void Inverse_Spatial_Fast(const Volume_View &v, int levels, int smoothing, const Fast_Options &options,
                          Fast_Counts *counts = nullptr);
void Inverse_Temporal_Fast(const Volume_View &v, int levels, const Fast_Options &options,
                           Fast_Counts *counts = nullptr);
// Inverse_Spatial_Fast and Inverse_Temporal_Fast, then the writing of the samples (Sample_Output):
// the same samples, from fewer passes over memory. Spatial level 0's rows pass and the temporal stage
// run band by band of rows, and the time lines go to the samples, never back to the volume, whose
// contents are left unspecified; rows from the last band on, below the height, are not computed.
void Inverse_To_Samples(const Volume_View &v, int spatial_levels, int smoothing, int temporal_levels,
                        const Sample_Output &out, const Fast_Options &options, Fast_Counts *counts = nullptr);

} // namespace lossy_gray::detail

#endif

// The bit-plane coding driver: sets up the coding state, runs sorting and refinement passes from the top
// plane down until the byte budget is reached or the last plane is done, and releases the state.
#include <cmath>
#include <new>

#include "coding_engine.h"

namespace lossy_gray::detail::CODING_SIDE {

void Member_Offsets(Image_BW &v, std::ptrdiff_t offset[8]) {
  if (v.pyramid_levels() < 0) return; // no volume: nothing will be addressed through it
  const Pel_Type *origin = v.address({0, 0, 0});
  for (int i = 0; i < 8; ++i) offset[i] = v.address({SHF_x[i], SHF_y[i], SHF_z[i]}) - origin;
}

void Coding_Session::New_Root_Group(int x, int y, int z) {
  Tree_Node &node = LISP.append();
  node.set_coord(x, y, z);
  node.state = 0x80002; // level code 8; member 0 of a root group has no descendants
}

void Coding_Session::Start_Coding() {
  // The tables bias and LSP_mark hold one entry per pass, threshold_bits + 32 passes at most.
  if (threshold_bits > Max_Threshold_Bits) Error("< Process_Image > first threshold exponent out of range");

  bias_const_1 = static_cast<float>(static_cast<Extended>(0.38) - static_cast<Extended>(0.02) * smoothing);
  bias_const_2 = static_cast<float>(static_cast<Extended>(0.07) * smoothing + static_cast<Extended>(0.25));
  threshold = static_cast<Pel_Type>(std::pow(2.0, threshold_bits));

  min_bits = -32;
  LSP_plane = 0;
  for (int p = 0; p < Max_Passes; ++p) LSP_mark[p] = 0;
  if (image.pyramid_levels() < 0) {
    store_origin = nullptr; // no volume: nothing will be stored
    LSP.start(0);
  } else {
    store_origin = image.address({0, 0, 0});
    LSP.start(image.address({1, 0, 0}) - store_origin);
  }

  Set_Up_Models();
  Init_Model();

  Member_Offsets(image, image_member_offset);
#ifdef ENCODER_SIDE
  Member_Offsets(max_image, max_member_offset);
#endif
  budget_tests = 0;

  LISP.truncate(0);
  root_dim = {pyramid_dim.x >> 3, pyramid_dim.y >> 3, pyramid_dim.z >> 3};
  root_code = 0x80000;
  for (int z = 0; z < root_dim.z; z += 2)
    for (int x = 0; x < root_dim.x; x += 2)
      for (int y = 0; y < root_dim.y; y += 2) New_Root_Group(x, y, z);
}

int Coding_Session::Code_Bit_Planes() {
  // The pass log, when asked for: where each pass ended, and where the budget stopped the run.
  auto stopped = [this] {
    if (pass_log != nullptr) pass_log->stopped = true, pass_log->stop = Mark();
    return 1;
  };
  auto pass_ended = [this] {
    if (pass_log == nullptr) return false;
    pass_log->ends.push_back(Mark());
    return pass_log->ends.size() >= pass_log->end_limit;
  };
  if (pass_log != nullptr) pass_log->start = Mark();
  --threshold_bits;
  while (threshold_bits >= min_bits) {
    if (Sorting_Pass() != 0) return stopped();
    if (pass_ended()) return 1;
    if (Refinement_Pass() != 0) return stopped();
    if (pass_ended()) return 1;
    threshold *= 0.5f;
    --threshold_bits;
  }
  return 0;
}

void Coding_Session::Finish_Coding() {
  Release_Store();
  Release_Node_List();
}

void Coding_Session::Process_Image() {
  Start_Coding();
  Code_Bit_Planes();
  Finish_Coding();
}

} // namespace lossy_gray::detail::CODING_SIDE

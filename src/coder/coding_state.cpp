// The coding session of one side (enc_side or dec_side): its lifetime and the node list's offspring
// groups.
#include "coding_engine.h"

namespace lossy_gray::detail::CODING_SIDE {

Coding_Session::Coding_Session() = default;

Coding_Session::~Coding_Session() {
  // A run cut short by a failure still owns its store; the node pool releases itself.
  Release_Store();
}

Tree_Node &Coding_Session::Append_Offspring(long ns, const Image_Coord &pc, int i) {
  const long level = ns & 0xFF0000;
  long state = level - 0x20000;
  // The finest level has no descendants: all its descendant bits are set from the start.
  if (state <= 0x2FFFF) state += 0xAAAA;
  Tree_Node &node = LISP.append();
  if (level >= root_code) {
    node.set_coord(pc.x + SHF_x[i] * root_dim.x, pc.y + SHF_y[i] * root_dim.y, pc.z + SHF_z[i] * root_dim.z);
  } else {
    node.set_coord(2 * (pc.x + SHF_x[i]), 2 * (pc.y + SHF_y[i]), 2 * (pc.z + SHF_z[i]));
  }
  node.state = static_cast<uint32_t>(state);
  return node;
}

void Coding_Session::Release_Node_List() { LISP.release(); }

} // namespace lossy_gray::detail::CODING_SIDE

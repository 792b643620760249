// The coding session of one side (enc_side or dec_side): the significant-coefficient store and the node
// list helpers: growing the store by parts, reading it by insertion index, and appending offspring groups.
#include <cstring>
#include <new>

#include "coding_engine.h"

namespace CODING_SIDE {

namespace {
const char *const L_MSG = "LSP";
} // namespace

Coding_Session::Coding_Session() = default;

Coding_Session::~Coding_Session() {
  // A run cut short by a failure still owns its store; the node pool releases itself.
  Release_Store();
}

void Coding_Session::New_Store_Part() {
  if (LSP_part == LSP_capacity) {
    // More coefficients are significant than the nominal capacity: double the part table.
    const int grown = LSP_capacity > 0 ? 2 * LSP_capacity : 1;
    Store_Slot **table = new (std::nothrow) Store_Slot *[grown];
    Test_Pointer(table, L_MSG);
    if (LSP_part > 0) std::memcpy(table, LSP_mtx, sizeof(Store_Slot *) * static_cast<size_t>(LSP_part));
    delete[] LSP_mtx;
    LSP_mtx = table;
    LSP_capacity = grown;
  }
  Store_Slot *part = new (std::nothrow) Store_Slot[LSP_dim.y];
  Test_Pointer(part, L_MSG);
  LSP_mtx[LSP_part++] = part;
  LSP_ptr = part;
  LSP_idx = LSP_dim.y;
}

long Coding_Session::Store_Size() const {
  return static_cast<long>(LSP_part) * LSP_dim.y - LSP_idx;
}

Store_Slot *Coding_Session::Store_Entry(long j) {
  const long part = j / LSP_dim.y;
  const long slot = LSP_dim.y - 1 - j % LSP_dim.y;
  return &LSP_mtx[part][slot];
}

void Coding_Session::Release_Store() {
  for (int p = LSP_part - 1; p >= 0; --p) delete[] LSP_mtx[p];
  delete[] LSP_mtx;
  LSP_mtx = nullptr;
  LSP_ptr = nullptr;
  LSP_part = 0;
  LSP_idx = 0;
  LSP_capacity = 0;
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

} // namespace CODING_SIDE

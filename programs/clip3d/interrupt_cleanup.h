// Temporary outputs removed when the run is interrupted: on SIGINT or SIGTERM every registered
// temporary file is unlinked and the process ends with status 128 + the signal (130, 143), as a shell
// reports it. The handler only reads a table that registration never moves, calls unlink and _exit.
#ifndef CLIP3D_INTERRUPT_CLEANUP_H
#define CLIP3D_INTERRUPT_CLEANUP_H

#include <signal.h>

#include <string>

namespace clip3d {

// Installs the handlers for SIGINT and SIGTERM (once, at the start of the program).
void Remove_Temporaries_On_Interrupt();

// Adds `path` to the table and returns its slot, for Forget_Temporary once the file is renamed or
// removed; -1 when the table is full (the file is then not removed on an interrupt).
long Register_Temporary(const std::string &path);
void Forget_Temporary(long slot);

// Holds SIGINT and SIGTERM back on this thread while it lives (they arrive when it ends): between
// creating a temporary file and registering it, an interrupt must not find it unregistered.
class Interrupts_Held {
public:
  Interrupts_Held();
  ~Interrupts_Held();
  Interrupts_Held(const Interrupts_Held &) = delete;
  Interrupts_Held &operator=(const Interrupts_Held &) = delete;

private:
  sigset_t previous_;
};

} // namespace clip3d

#endif

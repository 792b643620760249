// The table of temporary paths: fixed chunks of atomic pointers, filled in order and never moved or
// freed, so that a signal handler may walk it at any moment. A slot's path text stays allocated after
// it is forgotten (a handler on another thread may still be reading it); the process is short-lived.
#include "interrupt_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace clip3d {

namespace {

constexpr size_t chunk_slots = 4096;
constexpr size_t max_chunks = 1024; // about four million temporary files in one run

std::atomic<std::atomic<const char *> *> chunks[max_chunks];
std::atomic<size_t> slots_used{0};
std::mutex registering;

// Owns every chunk and path text for the whole run; reached through a pointer that is never freed.
struct Table_Memory {
  std::vector<std::unique_ptr<std::atomic<const char *>[]>> chunks;
  std::vector<std::unique_ptr<char[]>> paths;
};
Table_Memory *memory = new Table_Memory;

extern "C" void Remove_And_Exit(int signal_number) {
  const size_t used = slots_used.load(std::memory_order_acquire);
  for (size_t i = 0; i < used; ++i) {
    std::atomic<const char *> *chunk = chunks[i / chunk_slots].load(std::memory_order_acquire);
    if (chunk == nullptr) continue;
    const char *path = chunk[i % chunk_slots].load(std::memory_order_acquire);
    if (path != nullptr) unlink(path);
  }
  _exit(128 + signal_number);
}

} // namespace

void Remove_Temporaries_On_Interrupt() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = Remove_And_Exit;
  sigemptyset(&action.sa_mask);
  // Either signal arriving during the handler waits: the table is walked once.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

long Register_Temporary(const std::string &path) {
  std::lock_guard<std::mutex> lock(registering);
  const size_t slot = slots_used.load(std::memory_order_relaxed);
  if (slot >= chunk_slots * max_chunks) return -1;
  std::atomic<std::atomic<const char *> *> &chunk = chunks[slot / chunk_slots];
  if (chunk.load(std::memory_order_relaxed) == nullptr) {
    memory->chunks.emplace_back(new std::atomic<const char *>[chunk_slots]);
    for (size_t i = 0; i < chunk_slots; ++i) memory->chunks.back()[i].store(nullptr, std::memory_order_relaxed);
    chunk.store(memory->chunks.back().get(), std::memory_order_release);
  }
  memory->paths.emplace_back(new char[path.size() + 1]);
  std::memcpy(memory->paths.back().get(), path.c_str(), path.size() + 1);
  chunk.load(std::memory_order_relaxed)[slot % chunk_slots].store(memory->paths.back().get(), std::memory_order_release);
  slots_used.store(slot + 1, std::memory_order_release);
  return static_cast<long>(slot);
}

void Forget_Temporary(long slot) {
  if (slot < 0) return;
  const size_t i = static_cast<size_t>(slot);
  chunks[i / chunk_slots].load(std::memory_order_acquire)[i % chunk_slots].store(nullptr, std::memory_order_release);
}

Interrupts_Held::Interrupts_Held() {
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

Interrupts_Held::~Interrupts_Held() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

} // namespace clip3d

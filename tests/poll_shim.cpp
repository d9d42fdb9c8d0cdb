// A stand-in for the C library's poll, which the interrupt tests put before
// it in the program (LD_PRELOAD). The first poll that would wait without end
// (a negative timeout) first raises the signal whose number the variable
// GRADEBOOK_POLL_SIGNAL holds, then makes the real call: the signal lands,
// every time, after the program's wait for input has looked for one and
// before the wait itself begins, the moment a real signal hits only by
// chance. Every other call is the real one, untouched.
#include <dlfcn.h>
#include <poll.h>

#include <csignal>
#include <cstddef>
#include <cstdlib>

namespace {

// Raises the signal, once, before the first wait without end.
void raiseBeforeTheWait(int timeout) {
  static bool raised = false;
  if (timeout >= 0 || raised) return;
  raised = true;
  if (const char* signal = std::getenv("GRADEBOOK_POLL_SIGNAL")) std::raise(std::atoi(signal));
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int poll(pollfd* fds, nfds_t count, int timeout) {
  using Poll = int (*)(pollfd*, nfds_t, int);
  static const Poll real = next<Poll>("poll");
  raiseBeforeTheWait(timeout);
  return real(fds, count, timeout);
}

// The checked poll that _FORTIFY_SOURCE may call instead.
extern "C" int __poll_chk(pollfd* fds, nfds_t count, int timeout, std::size_t length) {
  using PollChk = int (*)(pollfd*, nfds_t, int, std::size_t);
  static const PollChk real = next<PollChk>("__poll_chk");
  raiseBeforeTheWait(timeout);
  return real(fds, count, timeout, length);
}

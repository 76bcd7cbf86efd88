// Signals: which ones end the program the way SIGTERM does, the operator's stop (Ctrl+Z)
// and continue, and the crash path. Handlers only set flags, which every event check
// reads, except the crash handler: it releases every key line that was written with
// async-signal-safe calls only, has the rig's thread drop PTT by CAT, then lets the
// terminal be restored and the default action happen.
#pragma once
#include <atomic>
#include <csignal>

namespace velkar::platform {

class PortBus;

/// Signals that end the program cleanly: the key released, the terminal restored, exit 128+n.
/// Every signal whose default action ends the process and that is not a crash is here,
/// and the real-time signals (SIGRTMIN..SIGRTMAX, numbered at run time) are handled alike.
inline constexpr int kEndSignals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM,
                                      SIGPROF, SIGXCPU, SIGXFSZ, SIGPWR,  SIGSYS,  SIGTRAP, SIGSTKFLT, SIGIO};
/// Signals that mean the program is broken; their default action (a core dump) follows.
inline constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

/// Set by SIGTSTP: the operator asked the program to stop.
extern std::atomic<bool> gStopRequested;
/// Set by SIGCONT: the program runs again after a stop.
extern std::atomic<bool> gContinued;

/// Installs every handler and arms the crash release for `ports` and `traceFd`.
void installSignalHandlers(PortBus& ports, int traceFd);
/// Makes `sig` a stop request as SIGTSTP is, after installSignalHandlers: for a program
/// whose stop must release the key first (the keying daemon: SIGTTIN and SIGTTOU, whose
/// default would stop it with the key down).
void treatAsStopRequest(int sig);
/// With `fd` (an eventfd), an ending signal also makes it readable, so a program that
/// sleeps in poll() on it wakes even if the signal came just before the sleep (-1: none).
void setSignalWakeFd(int fd);
/// What a crash releases: the key lines of `ports` that were written (nullptr: none), with
/// their key-up appended to the trace file `traceFd` (-1: no trace).
void armCrashRelease(PortBus* ports, int traceFd);
/// Installs only the crash handler (the terminal arms it for itself as well).
void installCrashHandlers();
/// What a crash does after the key lines are released (the terminal's restore); it must be
/// async-signal-safe. nullptr: nothing.
void setCrashRestore(void (*restore)() noexcept);
/// Releases the key lines as a crash does; for the crash handler and its test.
void releaseKeyLinesFromSignal() noexcept;
/// Stops the process as SIGTSTP does by default and returns once it is continued.
void stopProcess();

}  // namespace velkar::platform

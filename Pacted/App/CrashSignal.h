#pragma once

// The one piece of the app that runs inside a signal handler: when the process
// dies on a fatal signal it writes one short crash text (the preface kept by
// the crash reporter, then the crash section and at most one frame) to a
// temporary file and renames it over "pending.crash". Plain code over static
// storage, async-signal-safe system calls only. The handler runs on an
// alternate signal stack, so a stack overflow is recorded like any other crash.
// Every entry answers true (1) or false (0).

#include <cstddef>
#include <cstdint>

extern "C" {

int crash_signal_configure(const char *temporaryPath, const char *finalPath);
int crash_signal_set_preface(const char *bytes, size_t length);
int crash_signal_install(void);
int crash_signal_claim(void);
int crash_signal_write_record(int signalNumber, const char *temporaryPath, const char *finalPath, const char *preface,
                              uintptr_t programCounter);

} // extern "C"

namespace pacted::CrashSignal {

// False in builds with a sanitizer, which owns the fatal signals itself.
constexpr bool supportedInThisBuild()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(undefined_behavior_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

} // namespace pacted::CrashSignal

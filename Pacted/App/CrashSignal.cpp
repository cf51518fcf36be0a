#include "Pacted/App/CrashSignal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr size_t kPathCapacity = 1024;
constexpr size_t kPrefaceCapacity = 4096;
constexpr size_t kAltStackSize = 64 * 1024;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT, SIGSYS};

bool g_installed = false;
bool g_configured = false;
char g_temporaryPath[kPathCapacity];
char g_finalPath[kPathCapacity];
std::atomic<int32_t> g_prefaceState{0}; // 0 idle, 1 updating, 2 crashed
std::atomic<int32_t> g_activePreface{0};
char g_prefaces[2][kPrefaceCapacity];
alignas(16) char g_altStack[kAltStackSize];

size_t boundedLength(const char *text, size_t capacity)
{
    size_t n = 0;
    while (n < capacity && text[n] != '\0')
        ++n;
    return n;
}

bool writeAll(int fd, const char *bytes, size_t length)
{
    int interruptions = 0;
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n > 0) {
            bytes += n;
            length -= size_t(n);
        } else if (n == 0) {
            return false;
        } else if (errno == EINTR) {
            if (++interruptions >= 8)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool writeText(int fd, const char *text) { return writeAll(fd, text, std::strlen(text)); }

// Digits least significant first into a stack buffer, then written at once.
bool writeNumber(int fd, long long value, unsigned base)
{
    char buffer[32];
    size_t at = sizeof buffer;
    const bool negative = value < 0;
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        buffer[--at] = "0123456789abcdef"[magnitude % base];
        magnitude /= base;
    } while (magnitude > 0 && at > 1);
    if (negative)
        buffer[--at] = '-';
    return writeAll(fd, buffer + at, sizeof buffer - at);
}

bool writeUnsignedHex(int fd, uintptr_t value)
{
    char buffer[32];
    size_t at = sizeof buffer;
    do {
        buffer[--at] = "0123456789abcdef"[value % 16];
        value /= 16;
    } while (value > 0 && at > 0);
    return writeAll(fd, buffer + at, sizeof buffer - at);
}

const char *signalName(int signalNumber)
{
    switch (signalNumber) {
    case 4:
        return "SIGILL";
    case 5:
        return "SIGTRAP";
    case 6:
        return "SIGABRT";
    case 8:
        return "SIGFPE";
    case 10:
        return "SIGBUS";
    case 11:
        return "SIGSEGV";
    case 12:
        return "SIGSYS";
    default:
        return nullptr;
    }
}

uintptr_t programCounterOf(void *context)
{
    if (!context)
        return 0;
    const auto *uc = static_cast<const ucontext_t *>(context);
#if defined(__x86_64__)
    return uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return uintptr_t(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return uintptr_t(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

void handleFatalSignal(int signalNumber, siginfo_t *info, void *context)
{
    const int savedErrno = errno;
    if (g_prefaceState.exchange(2) != 2) {
        const char *preface = g_prefaces[g_activePreface.load() & 1];
        (void)crash_signal_write_record(signalNumber, g_temporaryPath, g_finalPath, preface, programCounterOf(context));
    }
    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof fallback);
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signalNumber, &fallback, nullptr);
    errno = savedErrno;
    if (signalNumber == SIGABRT || signalNumber == SIGTRAP || !info || info->si_code < 1 || info->si_code > 65536)
        ::raise(signalNumber);
    // Otherwise the faulting instruction runs again and the default action ends the process.
}

} // namespace

extern "C" {

int crash_signal_configure(const char *temporaryPath, const char *finalPath)
{
    if (!temporaryPath || !finalPath || g_installed || g_configured)
        return 0;
    const size_t t = boundedLength(temporaryPath, kPathCapacity);
    const size_t f = boundedLength(finalPath, kPathCapacity);
    if (t == 0 || f == 0 || t >= kPathCapacity || f >= kPathCapacity)
        return 0;
    std::memcpy(g_temporaryPath, temporaryPath, t + 1);
    std::memcpy(g_finalPath, finalPath, f + 1);
    g_configured = true;
    return 1;
}

int crash_signal_set_preface(const char *bytes, size_t length)
{
    if (!bytes || length > kPrefaceCapacity - 1 || !g_configured)
        return 0;
    int32_t idle = 0;
    if (!g_prefaceState.compare_exchange_strong(idle, 1))
        return 0;
    const int32_t next = 1 - (g_activePreface.load() & 1);
    std::memcpy(g_prefaces[next], bytes, length);
    g_prefaces[next][length] = '\0';
    g_activePreface.store(next);
    int32_t updating = 1;
    g_prefaceState.compare_exchange_strong(updating, 0);
    return 1;
}

int crash_signal_install(void)
{
    if (!g_configured || g_installed)
        return 0;
    stack_t alternate;
    std::memset(&alternate, 0, sizeof alternate);
    alternate.ss_sp = g_altStack;
    alternate.ss_size = sizeof g_altStack;
    if (::sigaltstack(&alternate, nullptr) != 0)
        return 0;
    for (int signalNumber : kSignals) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = handleFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        if (::sigaction(signalNumber, &action, nullptr) != 0)
            return 0;
    }
    g_installed = true;
    return 1;
}

int crash_signal_claim(void) { return g_prefaceState.exchange(2) != 2 ? 1 : 0; }

int crash_signal_write_record(int signalNumber, const char *temporaryPath, const char *finalPath, const char *preface,
                              uintptr_t programCounter)
{
    if (!temporaryPath || !finalPath)
        return 0;
    const int fd = ::open(temporaryPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return 0;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        ::unlink(temporaryPath);
        return 0;
    }
    bool ok = true;
    if (preface)
        ok = writeAll(fd, preface, boundedLength(preface, kPrefaceCapacity - 1));
    ok = ok && writeText(fd, "--- crash ---\nkind=signal\nname=");
    if (ok) {
        if (const char *name = signalName(signalNumber))
            ok = writeText(fd, name);
        else
            ok = writeText(fd, "SIG") && writeNumber(fd, signalNumber, 10);
    }
    ok = ok && writeText(fd, "\nsignal=") && writeNumber(fd, signalNumber, 10);
    ok = ok && writeText(fd, "\nat=") && writeNumber(fd, static_cast<long long>(::time(nullptr)), 10);
    ok = ok && writeText(fd, "\n--- frames ---\n");
    if (ok && programCounter != 0)
        ok = writeText(fd, "pc=0x") && writeUnsignedHex(fd, programCounter) && writeText(fd, "\n");
    if (!ok) {
        ::close(fd);
        ::unlink(temporaryPath);
        return 0;
    }
    if (::fsync(fd) != 0) {
        ::close(fd);
        ::unlink(temporaryPath);
        return 0;
    }
    if (::close(fd) != 0 || ::rename(temporaryPath, finalPath) != 0) {
        ::unlink(temporaryPath);
        return 0;
    }
    return 1;
}

} // extern "C"

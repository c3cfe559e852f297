/*
 * Implements handle closing, a per-thread last error with its text, and the tick count and sleep
 * on POSIX calls. Other code reports a failure with SetLastError, and the same thread reads it
 * with GetLastError and can pass it to GetSystemMessage.
 */
#include "Kernel.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <time.h>

BOOL CloseHandle(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        SetLastError(EBADF);
        return FALSE;
    }
    // The object is deleted only after a successful Close; on failure the handle stays valid and
    // the caller still owns it.
    if (!handle->Close())
        return FALSE;
    delete handle;
    return TRUE;
}

namespace {
thread_local DWORD lastError = 0;
std::atomic<DWORD> tickShift{0};
} // namespace

DWORD GetLastError() {
    return lastError;
}
void SetLastError(DWORD code) {
    lastError = code;
}

bool GetSystemMessage(DWORD code, AnsiString& text) {
    if (code == 0)
        return false;
    // The one socket library code that has no errno value (WSANOTINITIALISED, WinSock.h).
    if (code == 10093) {
        text = "Either the application has not called WSAStartup, or WSAStartup failed.";
        return true;
    }
    // Undoes ResolverErrorCode: 0x20000002 becomes -2, the sign gai_strerror expects. This range
    // must be tested before strerror_r, which would take the number for an errno value.
    if (code > ResolverErrorBase && code < ResolverErrorBase + 0x10000u) {
        text = gai_strerror(-static_cast<int>(code - ResolverErrorBase));
        return text.rfind("Unknown error", 0) != 0;
    }
    if (code > 0x7FFFFFFFu)
        return false;
    char buffer[256];
    // GNU strerror_r: returns the text, which may or may not be in buffer.
    const char* message = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
    if (message == nullptr || std::strncmp(message, "Unknown error", 13) == 0)
        return false;
    text = message;
    return true;
}

DWORD GetTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t ms =
        static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    // Both the cast and the sum wrap at 2^32, so callers must compare ticks by unsigned
    // subtraction.
    return static_cast<DWORD>(ms) + tickShift.load(std::memory_order_relaxed);
}

void Sleep(DWORD milliseconds) {
    timespec remaining{static_cast<time_t>(milliseconds / 1000),
                       static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal must not cut the pause short.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

void SetTickCountShift(DWORD shift) {
    tickShift.store(shift, std::memory_order_relaxed);
}

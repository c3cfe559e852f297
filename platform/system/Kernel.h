// Basic operating-system services in the shape the program's code expects of them:
// kernel object handles, the thread's last error and its text, tick count and sleep.
#pragma once

#include "SysUtils.h"

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using BOOL = int;
#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// A kernel object (an open device, a thread); CloseHandle destroys it.
class TKernelObject {
public:
    virtual ~TKernelObject() = default;
    // Releases the object's resources; false (with the last error set) when that fails.
    virtual bool Close() { return true; }
};

using HANDLE = TKernelObject*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// Closes and frees the object; FALSE with the last error set for a null or invalid handle.
BOOL CloseHandle(HANDLE handle);

// The calling thread's last error code: an errno value, or a resolver error as below.
DWORD GetLastError();
void SetLastError(DWORD code);

// getaddrinfo's EAI_ codes travel as this base plus the negated code, so one error
// number space covers both kinds and each keeps its own text.
constexpr DWORD ResolverErrorBase = 0x20000000u;
constexpr DWORD ResolverErrorCode(int gaiError) {
    return ResolverErrorBase + static_cast<DWORD>(-gaiError);
}

// The system's text for an error code (an errno value, a resolver code or the socket
// library's WSANOTINITIALISED), without a trailing line break; false when the system has
// no text for it (0 included).
bool GetSystemMessage(DWORD code, AnsiString& text);

// Milliseconds since an arbitrary start, wrapping at 2^32.
DWORD GetTickCount();
void Sleep(DWORD milliseconds);
// Tests move the tick count so that a wait can cross the wrap.
void SetTickCountShift(DWORD shift);

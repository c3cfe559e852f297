// Threads in the shape the program's code expects: created running or held back, let
// run, waited for with a time-out, their handle closed with CloseHandle (which never
// ends the thread). No thread is ever killed from outside.
#pragma once

#include "Kernel.h"

#include <cstddef>
#include <cstdint>

using LONG = std::int32_t;
using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// A new thread running routine(parameter); held back until ResumeThread when flags hold
// CREATE_SUSPENDED. Security and stack size are accepted and ignored (0: the default).
// Null with the last error set when the system refuses the thread.
HANDLE CreateThread(void* security, std::size_t stackSize, LPTHREAD_START_ROUTINE routine, void* parameter,
                    DWORD flags, DWORD* threadId);
// Lets a held-back thread run: its previous suspend count (1, then 0), or 0xFFFFFFFF on a
// handle that is not a thread.
DWORD ResumeThread(HANDLE thread);
// WAIT_OBJECT_0 once the thread has ended, WAIT_TIMEOUT, or WAIT_FAILED for a handle that
// is not a thread (or the calling thread itself, which would wait for ever).
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// The routine's result once the thread has ended; false while it runs.
bool GetExitCodeThread(HANDLE thread, DWORD* exitCode);

// Atomic operations on a counter that several threads share; the new value.
LONG InterlockedIncrement(LONG* target);
LONG InterlockedDecrement(LONG* target);
// Sets *target to exchange when it equals comparand; the value it had. (x, 0, 0) reads it.
LONG InterlockedCompareExchange(LONG* target, LONG exchange, LONG comparand);

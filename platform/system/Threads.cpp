#include "Threads.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Shared by the handle and the running thread, so that either may go first.
struct TThreadState {
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    bool finished = false;
    DWORD exitCode = 0;
    std::thread::id id;
};

class TThreadObject : public TKernelObject {
public:
    explicit TThreadObject(std::shared_ptr<TThreadState> state) : state_(std::move(state)) {}
    const std::shared_ptr<TThreadState>& State() const { return state_; }

private:
    std::shared_ptr<TThreadState> state_;
};

TThreadObject* AsThread(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return dynamic_cast<TThreadObject*>(handle);
}

std::atomic<DWORD> nextThreadId{1};

} // namespace

HANDLE CreateThread(void* security, std::size_t stackSize, LPTHREAD_START_ROUTINE routine, void* parameter,
                    DWORD flags, DWORD* threadId) {
    (void)security;
    (void)stackSize;
    if (routine == nullptr) {
        SetLastError(EINVAL);
        return nullptr;
    }
    auto state = std::make_shared<TThreadState>();
    state->released = (flags & CREATE_SUSPENDED) == 0;
    TThreadObject* object = nullptr;
    try {
        object = new TThreadObject(state);
        std::thread thread([state, routine, parameter] {
            {
                std::unique_lock<std::mutex> guard(state->lock);
                state->changed.wait(guard, [&] { return state->released; });
            }
            const DWORD code = routine(parameter);
            std::lock_guard<std::mutex> guard(state->lock);
            state->exitCode = code;
            state->finished = true;
            state->changed.notify_all();
        });
        {
            std::lock_guard<std::mutex> guard(state->lock);
            state->id = thread.get_id();
        }
        thread.detach();
    } catch (const std::system_error& error) {
        delete object;
        SetLastError(static_cast<DWORD>(error.code().value() != 0 ? error.code().value() : EAGAIN));
        return nullptr;
    } catch (const std::bad_alloc&) {
        delete object;
        SetLastError(ENOMEM);
        return nullptr;
    }
    if (threadId != nullptr)
        *threadId = nextThreadId.fetch_add(1);
    return object;
}

DWORD ResumeThread(HANDLE thread) {
    TThreadObject* object = AsThread(thread);
    if (object == nullptr) {
        SetLastError(EBADF);
        return 0xFFFFFFFFu;
    }
    TThreadState& state = *object->State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.released)
        return 0;
    state.released = true;
    state.changed.notify_all();
    return 1;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    TThreadObject* object = AsThread(handle);
    if (object == nullptr) {
        SetLastError(EBADF);
        return WAIT_FAILED;
    }
    TThreadState& state = *object->State();
    std::unique_lock<std::mutex> guard(state.lock);
    if (!state.finished && state.id == std::this_thread::get_id()) {
        SetLastError(EDEADLK);
        return WAIT_FAILED;
    }
    auto done = [&] { return state.finished; };
    if (milliseconds == INFINITE) {
        state.changed.wait(guard, done);
        return WAIT_OBJECT_0;
    }
    return state.changed.wait_for(guard, std::chrono::milliseconds(milliseconds), done) ? WAIT_OBJECT_0
                                                                                        : WAIT_TIMEOUT;
}

bool GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    TThreadObject* object = AsThread(thread);
    if (object == nullptr || exitCode == nullptr) {
        SetLastError(EBADF);
        return false;
    }
    TThreadState& state = *object->State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.finished)
        return false;
    *exitCode = state.exitCode;
    return true;
}

LONG InterlockedIncrement(LONG* target) {
    return std::atomic_ref<LONG>(*target).fetch_add(1) + 1;
}
LONG InterlockedDecrement(LONG* target) {
    return std::atomic_ref<LONG>(*target).fetch_sub(1) - 1;
}

LONG InterlockedCompareExchange(LONG* target, LONG exchange, LONG comparand) {
    std::atomic_ref<LONG>(*target).compare_exchange_strong(comparand, exchange);
    return comparand;
}

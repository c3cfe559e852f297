#include "Threads.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Shared by the handle and the running thread, so that either may go first.
struct TThreadState {
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    bool finished = false;
    DWORD exitCode = 0;
    pthread_t thread{};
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

// Every web request runs on a thread of its own. The system's own stacks are released
// page by page when a thread ends, which costs every core a TLB flush; stacks of ours,
// kept for reuse, avoid that.
class TStackPool {
public:
    static constexpr std::size_t MaxKept = 64;

    struct TStack {
        void* base = nullptr; // the mapping, guard page first
        std::size_t mapped = 0;
        void* Top() const { return static_cast<char*>(base) + PageSize(); }
        std::size_t Usable() const { return mapped - PageSize(); }
    };

    // A stack of at least size bytes; base null with errno set when none can be had.
    TStack Take(std::size_t size) {
        size = RoundUp(size == 0 ? DefaultSize() : size);
        {
            std::lock_guard<std::mutex> guard(lock_);
            ReapLocked();
            for (std::size_t i = 0; i < free_.size(); ++i)
                if (free_[i].Usable() >= size) {
                    TStack stack = free_[i];
                    free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(i));
                    return stack;
                }
        }
        TStack stack;
        stack.mapped = size + PageSize();
        void* base = mmap(nullptr, stack.mapped, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (base == MAP_FAILED)
            return TStack{};
        // The lowest page catches an overflow instead of letting it run into other memory.
        mprotect(base, PageSize(), PROT_NONE);
        stack.base = base;
        return stack;
    }

    // At exit: joins the threads that have ended, so that none is left unjoined. A thread
    // may have done its work (a server that stopped has seen it finish) and still be on
    // its way out; such threads get a moment to get there.
    void ReapAtExit() {
        for (int waited = 0;; ++waited) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                ReapLocked();
                if (live_ == 0 || waited >= 500)
                    return;
            }
            usleep(1000);
        }
    }

    void Started() {
        std::lock_guard<std::mutex> guard(lock_);
        ++live_;
    }

    // A stack that never got its thread.
    void Give(const TStack& stack) {
        std::lock_guard<std::mutex> guard(lock_);
        KeepLocked(stack);
    }

    // The thread's last act: from here on it touches only its stack, until it has ended,
    // which the join in ReapLocked waits for before the stack is reused.
    void Finished(pthread_t thread, const TStack& stack) {
        std::lock_guard<std::mutex> guard(lock_);
        ended_.emplace_back(thread, stack);
        --live_;
    }

private:
    static std::size_t PageSize() {
        static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        return page;
    }
    // The system's default, as its own threads get: the thread's static TLS comes out of
    // the same block, and a sanitizer's is large.
    static std::size_t DefaultSize() {
        static const std::size_t size = [] {
            std::size_t bytes = 8 * 1024 * 1024;
            pthread_attr_t defaults;
            if (pthread_getattr_default_np(&defaults) == 0) {
                std::size_t configured = 0;
                if (pthread_attr_getstacksize(&defaults, &configured) == 0 && configured > 0)
                    bytes = configured;
                pthread_attr_destroy(&defaults);
            }
            return bytes;
        }();
        return size;
    }
    static std::size_t RoundUp(std::size_t size) {
        const std::size_t page = PageSize();
        if (size < static_cast<std::size_t>(PTHREAD_STACK_MIN))
            size = PTHREAD_STACK_MIN;
        return (size + page - 1) / page * page;
    }

    void ReapLocked() {
        for (auto& [thread, stack] : ended_) {
            pthread_join(thread, nullptr);
            KeepLocked(stack);
        }
        ended_.clear();
    }

    void KeepLocked(const TStack& stack) {
        if (free_.size() < MaxKept)
            free_.push_back(stack);
        else
            munmap(stack.base, stack.mapped);
    }

    std::mutex lock_;
    std::vector<TStack> free_;
    std::vector<std::pair<pthread_t, TStack>> ended_;
    int live_ = 0; // started and not yet finished
};

TStackPool& Stacks() {
    // Never destroyed: threads may still end while the program exits.
    static TStackPool* pool = [] {
        auto* created = new TStackPool;
        std::atexit([] { Stacks().ReapAtExit(); });
        return created;
    }();
    return *pool;
}

struct TThreadStart {
    std::shared_ptr<TThreadState> state;
    LPTHREAD_START_ROUTINE routine;
    void* parameter;
    TStackPool::TStack stack;
};

void* ThreadEntry(void* argument) {
    std::unique_ptr<TThreadStart> start(static_cast<TThreadStart*>(argument));
    const std::shared_ptr<TThreadState> state = std::move(start->state);
    {
        std::unique_lock<std::mutex> guard(state->lock);
        state->changed.wait(guard, [&] { return state->released; });
    }
    const DWORD code = start->routine(start->parameter);
    // Handed to the pool before anyone can see the thread as ended, so that whoever
    // waits for it and then ends the program finds it there to join.
    Stacks().Finished(pthread_self(), start->stack);
    start.reset();
    std::lock_guard<std::mutex> guard(state->lock);
    state->exitCode = code;
    state->finished = true;
    state->changed.notify_all();
    return nullptr;
}

} // namespace

HANDLE CreateThread(void* security, std::size_t stackSize, LPTHREAD_START_ROUTINE routine, void* parameter,
                    DWORD flags, DWORD* threadId) {
    (void)security;
    if (routine == nullptr) {
        SetLastError(EINVAL);
        return nullptr;
    }
    auto state = std::make_shared<TThreadState>();
    state->released = (flags & CREATE_SUSPENDED) == 0;
    std::unique_ptr<TThreadObject> object;
    std::unique_ptr<TThreadStart> start;
    try {
        object = std::make_unique<TThreadObject>(state);
        start.reset(new TThreadStart{state, routine, parameter, {}});
    } catch (const std::bad_alloc&) {
        SetLastError(ENOMEM);
        return nullptr;
    }
    start->stack = Stacks().Take(stackSize);
    if (start->stack.base == nullptr) {
        SetLastError(errno != 0 ? errno : ENOMEM);
        return nullptr;
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, start->stack.Top(), start->stack.Usable());
    // The state's lock orders the id before anything the thread does with it.
    std::unique_lock<std::mutex> guard(state->lock);
    pthread_t thread;
    const TStackPool::TStack stack = start->stack;
    const int error = pthread_create(&thread, &attributes, ThreadEntry, start.get());
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        guard.unlock();
        Stacks().Give(stack);
        SetLastError(static_cast<DWORD>(error));
        return nullptr;
    }
    start.release(); // the thread owns it now
    Stacks().Started();
    state->thread = thread;
    guard.unlock();
    if (threadId != nullptr)
        *threadId = nextThreadId.fetch_add(1);
    return object.release();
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
    if (!state.finished && pthread_equal(state.thread, pthread_self())) {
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

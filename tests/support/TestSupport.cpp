/*
 * Holds process-wide test state for a scope: a temporary folder, an environment variable or the
 * tick count is set up by a constructor and undone by its destructor. A PATH lookup stands beside
 * them.
 */
#include "TestSupport.h"

#include "Kernel.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

TTempDir::TTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orbiton-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TTempDir::~TTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        // The last folder has no colon after it, so its end is the string's size: "/usr/bin:/bin"
        // gives 0 to 8, then 9 to 13. Empty entries are skipped below.
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string file = dirs.substr(at, end - at) + "/" + name;
        if (end > at && access(file.c_str(), X_OK) == 0)
            return file;
        at = end + 1;
    }
    return std::string();
}

TScopedEnv::TScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    hadOld_ = old != nullptr;
    if (old)
        old_ = old;
    setenv(name, value.c_str(), 1);
}

TScopedEnv::~TScopedEnv() {
    if (hadOld_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

TTickShift::TTickShift(unsigned msBeforeWrap) {
    // The shift must be 0 here so that now is the plain count. With 1000 before the wrap and now
    // at 5000, the shift is 4294966296 - 5000 = 4294961296.
    SetTickCountShift(0);
    const DWORD now = GetTickCount();
    SetTickCountShift(static_cast<DWORD>(0u - msBeforeWrap) - now);
}

TTickShift::~TTickShift() {
    SetTickCountShift(0);
}

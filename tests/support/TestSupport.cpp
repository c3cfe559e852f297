#include "TestSupport.h"

#include "Kernel.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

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
    SetTickCountShift(0);
    const DWORD now = GetTickCount();
    SetTickCountShift(static_cast<DWORD>(0u - msBeforeWrap) - now);
}

TTickShift::~TTickShift() { SetTickCountShift(0); }

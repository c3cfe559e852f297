// Small fixtures shared by the test executables.
#pragma once

#include <string>

// A fresh directory under the system's temporary folder, removed with its contents.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The program's full name in a folder of PATH, or empty when none holds it.
std::string FindOnPath(const std::string& name);

// Sets an environment variable for a scope and restores the old value.
class TScopedEnv {
public:
    TScopedEnv(const char* name, const std::string& value);
    ~TScopedEnv();
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool hadOld_;
};

// Moves the tick count so that it wraps about msBeforeWrap milliseconds from now;
// restores the normal count at the end of the scope.
class TTickShift {
public:
    explicit TTickShift(unsigned msBeforeWrap);
    ~TTickShift();
    TTickShift(const TTickShift&) = delete;
    TTickShift& operator=(const TTickShift&) = delete;
};

// Files as the tests look at them: their bytes, a folder's names, the permission bits.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

std::string ReadBytes(const std::string& path);
// Replaces the file's contents with bytes, as they are.
void WriteBytes(const std::string& path, const std::string& bytes);
// The names of the entries in dir, in no particular order.
std::vector<std::string> FilesIn(const std::string& dir);
// The permission bits of path (a failing stat fails the test).
mode_t ModeOf(const std::string& path);

// A plain HTTP client on loopback, apart from the program's own socket layer, whose WinSock
// names would hide the system's.
#pragma once

#include <string>

// A port of 127.0.0.1 that no socket holds now, 0 when none could be had.
int FreeLoopbackPort();
// The whole answer to a GET of path from 127.0.0.1:port, or "" when no server answered
// within timeoutMs.
std::string HttpGet(int port, const std::string& path, int timeoutMs = 5000);

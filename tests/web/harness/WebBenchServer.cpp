// Serves the given file as the control page with the embedded web server on 127.0.0.1
// until SIGINT or SIGTERM; prints the port it listens on.
#include "WebHarness.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <pthread.h>

int main(int argc, char** argv) {
    const int port = argc > 2 ? static_cast<int>(std::strtol(argv[2], nullptr, 10)) : 0;
    const int backlog = argc > 3 ? static_cast<int>(std::strtol(argv[3], nullptr, 10)) : 10;
    std::ifstream file(argc > 1 ? argv[1] : "", std::ios::binary);
    if (argc < 2 || !file || port < 0 || port > 65535) {
        std::fprintf(stderr, "usage: %s page-file [port] [backlog]\n", argv[0]);
        return 2;
    }
    const std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Blocked before any thread starts, so that only sigwait below takes them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    TWebHarness server;
    server.Data.ServerName = "Orbiton 5.6 (Serwer)";
    server.Data.Page = page;
    if (!server.Start(2000, port, backlog)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("%d\n", server.Port());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
    server.Stop();
    return 0;
}

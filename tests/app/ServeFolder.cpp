// SPDX-License-Identifier: MIT
// serve-folder FOLDER: serves the files of FOLDER over HTTP on 127.0.0.1, on
// a port of the system's choice that it prints as one line, until standard
// input closes. For the tests written as shell scripts.
#include <httplib.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: serve-folder FOLDER\n");
        return 2;
    }
    httplib::Server server;
    if (!server.set_mount_point("/", argv[1])) {
        std::fprintf(stderr, "serve-folder: %s is no folder\n", argv[1]);
        return 1;
    }
    server.set_file_extension_and_mimetype_mapping("xml", "application/rss+xml");
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::fprintf(stderr, "serve-folder: no port on 127.0.0.1\n");
        return 1;
    }
    std::printf("%d\n", port);
    std::fflush(stdout);
    std::thread listener([&server] { server.listen_after_bind(); });
    // The script ends the server by closing the pipe it writes into.
    std::string line;
    while (std::getline(std::cin, line)) { }
    server.stop();
    listener.join();
    return 0;
}

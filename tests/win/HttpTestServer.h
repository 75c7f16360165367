#pragma once
// The loopback HTTP server that runs while win_tests runs (a ctest fixture,
// tests/tools/http_server.py): where to put files and how to reach them.
#include <cstdlib>
#include <fstream>
#include <string>

namespace ux::test {

inline std::string WinPathOf(const char* unixPath) {
    std::string p = std::string("Z:") + unixPath;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

// Folder served by the server (Windows form); empty when no server runs.
inline std::string HttpRoot() {
    const char* root = std::getenv("UX_HTTP_ROOT");
    return root ? WinPathOf(root) : std::string();
}

// "http://127.0.0.1:PORT/" + name; empty when no server runs.
inline std::string HttpUrl(const std::string& name) {
    const char* state = std::getenv("UX_HTTP_STATE");
    if (!state) return {};
    std::ifstream in(WinPathOf(state));
    int port = 0;
    if (!(in >> port) || port <= 0) return {};
    return "http://127.0.0.1:" + std::to_string(port) + "/" + name;
}

// A loopback address where nothing listens: the connection is refused.
inline std::string RefusedUrl(const std::string& name) { return "http://127.0.0.1:1/" + name; }

}  // namespace ux::test

#define UX_REQUIRE_HTTP_SERVER()                                                      \
    do {                                                                              \
        if (ux::test::HttpUrl("").empty()) GTEST_SKIP() << "no loopback HTTP server"; \
    } while (0)

// The fake GitHub as a program for the real-window tests. Prints "PORT <n>" once it serves,
// then serves until its standard input closes.
//
//   fake_github [--gists N] [--manual-approve] [--interval S]
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "fake_github.h"

int main(int argc, char** argv) {
    quillet::testing::FakeGitHub fake;
    fake.enable_control_endpoints();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--gists" && i + 1 < argc)
            fake.add_gists(std::atoi(argv[++i]));
        else if (arg == "--manual-approve")
            fake.approved = false;
        else if (arg == "--interval" && i + 1 < argc)
            fake.interval = std::strtoull(argv[++i], nullptr, 10);
    }
    std::printf("PORT %d\n", fake.port());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    fake.stop();
    return 0;
}

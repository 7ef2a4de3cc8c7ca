// The program's start as far as Qt's connection to the display, and no
// further: the same calls in the same order as the program's entry.
#include <QApplication>
#include <cstdio>

#include "platform/x11/QtPlatformX11.h"

int main(int argc, char** argv) {
    if (const std::string Problem = clackwise::PrepareX11Platform(); !Problem.empty()) {
        std::fprintf(stderr, "%s\n", Problem.c_str());
        return 1;
    }
    QApplication App(argc, argv);
    clackwise::ReleaseX11Probe();
    return 0;
}

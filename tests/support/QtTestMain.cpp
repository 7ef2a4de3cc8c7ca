// main() of the tests that need a display: each test process gets a private
// Xvfb server and a QApplication on it, whatever desktop the developer has.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "tests/support/XvfbServer.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const std::unique_ptr<clackwise::test::XvfbServer> Server =
        clackwise::test::StartPrivateDisplay();
    if (!Server) return 1;
    // No desktop services unless a test starts its own bus. A dead address
    // rather than none: with none, libdbus would launch a bus of its own that
    // can outlive the test.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/clackwise-test-no-bus", 1);
    int Rc;
    {
        QApplication App(argc, argv);
        Rc = RUN_ALL_TESTS();
    }
    return Rc;
}

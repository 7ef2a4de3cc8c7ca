# The Windows build (cross-built with cmake/mingw-w64-x86_64.cmake): the
# portable folders over platform/win32, the Win32 view, the hook library's
# Win32 source. No Qt, XCB or D-Bus here.
if(CLACKWISE_SANITIZE)
  message(FATAL_ERROR "MinGW has no sanitizer runtimes: configure the Windows build without CLACKWISE_SANITIZE")
endif()
set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
# Unicode Win32 calls, and no min/max macros over the standard library's.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
find_package(Threads REQUIRED)

if(CLACKWISE_TESTS)
  enable_testing()
  # Debian ships GoogleTest as sources only for other targets: build it here.
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)  # GTest::gtest, ::gmock, ::gtest_main
endif()

# Our own code only: GoogleTest is not built to these.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wshadow> $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>)

add_subdirectory(meter)
add_subdirectory(hooklib/win32)

if(CLACKWISE_TESTS)
  add_subdirectory(tests/win32)
endif()

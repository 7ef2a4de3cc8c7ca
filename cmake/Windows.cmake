# The Windows build (cross-built with cmake/mingw-w64-x86_64.cmake): the
# portable folders over platform/win32, the Win32 view in ui/win32, the hook
# library's WH_KEYBOARD_LL source. No Qt, XCB or D-Bus here.
if(CLACKWISE_SANITIZE)
  message(FATAL_ERROR "MinGW has no sanitizer runtimes: configure the Windows build without CLACKWISE_SANITIZE")
endif()
set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
enable_language(RC)
# Unicode Win32 calls, no min/max macros over the standard library's, and
# the Windows 10 API (per-monitor DPI).
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00
                        WINVER=0x0A00)

if(CLACKWISE_TESTS)
  enable_testing()
  # Debian ships GoogleTest as sources only for other targets: build it here
  # (GTest::gtest, GTest::gmock, GTest::gtest_main), to its own warnings.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(target gtest gtest_main gmock gmock_main)
    target_compile_options(${target} PRIVATE -Wno-error)
  endforeach()
endif()

add_subdirectory(meter)
add_subdirectory(i18n)
add_subdirectory(platform)
add_subdirectory(settings)
add_subdirectory(capture)
add_subdirectory(hooklib)
add_subdirectory(ui)
add_subdirectory(packaging/win32)

if(CLACKWISE_TESTS)
  add_subdirectory(tests/win32)
endif()

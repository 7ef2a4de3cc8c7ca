# clackwise_install_system_units(FILES <unit>... COMPONENT <component>):
# systemd units go where systemd reads them, so only under a system prefix
# (/usr, /usr/local or /). Under any other prefix (a user's ~/.local, /opt/...)
# they would lie unread and could not start anything; the install says so
# and how to install them system-wide instead.

# Below the prefix. Included by each CMakeLists.txt that installs units or
# notes their folder, so that no folder depends on another's being read first.
set(clackwise_system_unit_dir lib/systemd/system)

function(clackwise_install_system_units)
  cmake_parse_arguments(U "" "COMPONENT" "FILES" ${ARGN})
  install(CODE "
    if(CMAKE_INSTALL_PREFIX MATCHES \"^/(usr(/local)?)?/?$\")
      file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${clackwise_system_unit_dir}\" TYPE FILE
           FILES ${U_FILES})
    else()
      message(STATUS \"Not installing the systemd units into \${CMAKE_INSTALL_PREFIX}, \"
                     \"where systemd does not read them; for the key helper system-wide, as \"
                     \"root: cmake --install <build> --prefix /usr/local\")
    endif()
  " COMPONENT ${U_COMPONENT})
endfunction()

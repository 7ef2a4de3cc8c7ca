# Every test added after this expects the program's own German texts, whatever
# the developer's locale (or Wine's language): CLACKWISE_LANGUAGE=de is added
# to its environment at the end of its folder, after the folder's own
# properties. A test of another language sets the variable in the processes
# it starts.
function(add_test)
  _add_test(${ARGV})
  if(ARGV0 STREQUAL "NAME")
    set(name ${ARGV1})
  else()
    set(name ${ARGV0})
  endif()
  # A deferred call reads its variables when it runs: the name goes in now.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL set_property TEST [[${name}]] APPEND
                                           PROPERTY ENVIRONMENT CLACKWISE_LANGUAGE=de)")
endfunction()

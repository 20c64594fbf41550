# cmake -DBUILD=DIR -P win32_build_check.cmake: fails, saying how to make it, unless DIR holds
# the win32 build that the Wine tests run: the program and its helper for answers from a file.
# Without it every one of those tests could only skip, and a run of them would pass on nothing.
foreach(part veltram.exe tests/harness/with_input.exe)
  if(NOT EXISTS "${BUILD}/${part}")
    # Said unwrapped, so that the command can be copied as it stands.
    message(NOTICE "no win32 build at ${BUILD} (no ${part}), which the Wine tests run; make it "
                   "with: cmake --preset win32 && cmake --build --preset win32")
    message(FATAL_ERROR "the win32 build is missing")
  endif()
endforeach()
message(STATUS "the win32 build at ${BUILD} is there")

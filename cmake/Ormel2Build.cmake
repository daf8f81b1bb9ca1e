# Build options shared by every target.

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

set(ORMEL2_SANITIZERS "" CACHE STRING
    "Comma-separated sanitizers for every target (address,undefined or thread)")
option(ORMEL2_BUILD_BENCH "Build the Google Benchmark executables" ON)
option(ORMEL2_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
option(ORMEL2_WERROR "Treat compiler warnings as errors (CI builds)" OFF)

if(ORMEL2_SANITIZERS)
  add_compile_options(-fsanitize=${ORMEL2_SANITIZERS} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${ORMEL2_SANITIZERS})
  if(ORMEL2_SANITIZERS MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()

if(ORMEL2_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORMEL2_FUZZ needs clang (CXX=clang++)")
  endif()
  # Instrument everything for coverage; only the fuzz executables link the driver.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

function(ormel2_set_warnings target)
  target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor
      -Woverloaded-virtual -Wno-multichar)
  if(ORMEL2_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

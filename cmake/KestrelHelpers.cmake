# Helpers shared by the libraries' build files.

# kestrel_add_tests(<dir> <libs...>): one test executable per <dir>/*_test.cpp,
# each registered with CTest under its file name. Fuzz targets <dir>/*_fuzz.cpp
# are built instead when KESTREL_FUZZ is on.
function(kestrel_add_tests dir)
  set(libs ${ARGN})
  if(KESTREL_FUZZ)
    file(GLOB fuzzers CONFIGURE_DEPENDS ${dir}/*_fuzz.cpp)
    foreach(src ${fuzzers})
      get_filename_component(name ${src} NAME_WE)
      add_executable(${name} ${src})
      target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
      target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
      target_link_libraries(${name} PRIVATE ${libs})
      set_property(GLOBAL APPEND PROPERTY KESTREL_FUZZERS ${name})
    endforeach()
    return()
  endif()
  if(NOT KESTREL_TESTS)
    return()
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE ${libs} GTest::gtest_main Threads::Threads)
    # Test helpers shared by every library's tests (eventually.h, ...).
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tessera/tests)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()

# kestrel_add_library(<name> <dir> <deps...>): a static library of <dir>/*.cpp.
function(kestrel_add_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${dir})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# kestrel_add_gui_tests(<dir> <libs...>): one test executable per
# <dir>/*_guitest.cpp, run by <dir>/guitest-run.sh, which gives it a display
# of its own (Xvfb), a private HOME whose registry points the device address
# at loopback, and the program directory as working directory. Every
# <dir>/*_e2e.sh is registered too; it gets the built program's path.
function(kestrel_add_gui_tests dir)
  if(KESTREL_FUZZ OR NOT KESTREL_TESTS)
    return()
  endif()
  set(libs ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_guitest.cpp)
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src} ${dir}/guitestharness.cpp)
    target_link_libraries(${name} PRIVATE ${libs} GTest::gtest Threads::Threads)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tessera/tests ${dir})
    add_dependencies(${name} kestrelflashdata)
    add_test(NAME ${name} COMMAND bash ${dir}/guitest-run.sh $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  endforeach()
  file(GLOB scripts CONFIGURE_DEPENDS ${dir}/*_e2e.sh)
  foreach(script ${scripts})
    get_filename_component(name ${script} NAME_WE)
    add_test(NAME ${name} COMMAND bash ${dir}/guitest-run.sh bash ${script} $<TARGET_FILE:kestrel-flash>)
    # Exit code 77: the script found a precondition missing and ran nothing.
    set_tests_properties(${name} PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)
  endforeach()
endfunction()

find_package(GTest REQUIRED)

# Tests labelled "concurrency" are also built and run under ThreadSanitizer.
add_custom_target(concurrency_tests)

# wob_add_gtest(NAME SOURCES a.cpp b.cpp LIBS lib... [LABELS concurrency ...])
function(wob_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  add_test(NAME ${name} COMMAND ${name})
  if("address" IN_LIST WOB_SANITIZE)
    # System-library leaks at exit (fonts, D-Bus, a failed encoder) are not
    # ours to report; nor is the table of them, which would follow a program's
    # own last line on standard error.
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
                 "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0")
  endif()
  if("thread" IN_LIST WOB_SANITIZE)
    # Races inside system libraries (fontconfig under Pango) are not ours.
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
                 "TSAN_OPTIONS=halt_on_error=1 suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp")
  endif()
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    if("concurrency" IN_LIST T_LABELS)
      add_dependencies(concurrency_tests ${name})
    endif()
  endif()
endfunction()

# Adds every direct subfolder that has a CMakeLists.txt, so areas can be added
# without editing a shared list.
function(wob_add_subdirectories parent)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${parent}
       ${CMAKE_CURRENT_SOURCE_DIR}/${parent}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${parent}/${child}/CMakeLists.txt)
      add_subdirectory(${parent}/${child})
    endif()
  endforeach()
endfunction()

# wob_layer(TARGET SCOPE FOLDER...) gives TARGET an include root that holds only
# the named folders of the tree (as links), so that an include of a folder
# above the target's floor fails to build. A folder is a top-level one
# (`platform`) or one inside it (`platform/audio`). Libraries pass theirs on to
# what links them; tests, tools and benchmarks see the whole tree. The root is
# build/layers/TARGET (tests/layers compiles forbidden includes against it).
function(wob_layer target scope)
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  # Links an earlier configure made that the list no longer names go first,
  # so that taking a folder away from a layer takes effect.
  file(GLOB entries LIST_DIRECTORIES true ${root}/* ${root}/*/*)
  foreach(entry ${entries})
    file(RELATIVE_PATH folder ${root} ${entry})
    if(IS_SYMLINK ${entry} AND NOT folder IN_LIST ARGN)
      file(REMOVE ${entry})
    endif()
  endforeach()
  foreach(folder ${ARGN})
    if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder})
      message(FATAL_ERROR "wob_layer(${target}): no folder ${folder}")
    endif()
    if(IS_DIRECTORY ${root}/${folder} AND NOT IS_SYMLINK ${root}/${folder})
      # A folder whose parts were linked before; its links are gone by now.
      file(REMOVE_RECURSE ${root}/${folder})
    endif()
    if(NOT EXISTS ${root}/${folder})
      get_filename_component(parent ${root}/${folder} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

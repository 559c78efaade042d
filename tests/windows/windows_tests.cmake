# Tests of the Windows build. They are Windows programs, run under Wine by
# tests/windows/run_wine_tests.sh (not by ctest: starting Wine for every test listing would cost
# minutes). Every executable lands in bin/ beside the programs.
#
# GoogleTest is built from Debian's sources (package googletest, /usr/src/googletest) with the
# same cross compiler.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Its sources are not ours to warn about.
foreach(t gtest gtest_main gmock gmock_main)
  target_compile_options(${t} PRIVATE -w)
endforeach()

function(falare_windows_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE falare_app gtest gtest_main gmock)
  target_compile_definitions(${name} PRIVATE
    FALARE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" FALARE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_property(GLOBAL APPEND PROPERTY FALARE_WINDOWS_TESTS ${name})
endfunction()

# The portable core's unit tests, built as they are for Linux. An area is listed when none of its
# tests needs a Linux service (a sound server, Speech Dispatcher, a terminal, POSIX processes);
# FALARE_WINDOWS_SKIP_FILES leaves out single files of a listed area.
set(FALARE_WINDOWS_TEST_AREAS console editor frontend menus numbers ownvoice quira_lang review)
set(FALARE_WINDOWS_SKIP_FILES)
# Single tests left out under Windows (area, then a gtest pattern): they start Linux programs,
# need MBROLA's Linux voice, or use death tests that re-run the program in a new temporary folder.
set(FALARE_WINDOWS_SKIP_TESTS
  editor EditorTest.F12OpensTheWordAtTheCursor
  frontend SpeechTest.VoiceThatCannotStartIsReportedAndEndsTheProgram
  quira_lang WordListTest.PairsTheVoiceLacksAreRare
  ownvoice BuiltVoiceTest.*)
foreach(area ${FALARE_WINDOWS_TEST_AREAS})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp)
  foreach(skip ${FALARE_WINDOWS_SKIP_FILES})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${skip})
  endforeach()
  falare_windows_test(test_${area} ${sources})
endforeach()

# Tests of platform/windows itself: tests/windows/<group>_*.cpp becomes test_win_<group>
# (platform_*.cpp -> test_win_platform, console_*.cpp -> test_win_console, ...).
file(GLOB win_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/*.cpp)
set(groups)
foreach(src ${win_sources})
  get_filename_component(file ${src} NAME)
  string(REGEX MATCH "^[a-z0-9]+" group ${file})
  list(APPEND groups ${group})
  list(APPEND group_${group} ${src})
endforeach()
list(REMOVE_DUPLICATES groups)
foreach(group ${groups})
  falare_windows_test(test_win_${group} ${group_${group}})
endforeach()

# Libraries the tests load at run time: the voices tests' scripted "mbrola.dll".
add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/windows/mbrola_test_dll ${CMAKE_BINARY_DIR}/mbrola_test_dll)

get_property(all_tests GLOBAL PROPERTY FALARE_WINDOWS_TESTS)
add_custom_target(windows_tests DEPENDS ${all_tests})
# The list the Wine test script runs: one executable name per line, then the tests it leaves out.
set(lines "")
foreach(test ${all_tests})
  set(skipped "")
  set(pairs ${FALARE_WINDOWS_SKIP_TESTS})
  while(pairs)
    list(POP_FRONT pairs area pattern)
    if(test STREQUAL "test_${area}")
      string(APPEND skipped ":${pattern}")
    endif()
  endwhile()
  if(skipped)
    string(SUBSTRING "${skipped}" 1 -1 skipped)
    string(APPEND lines "${test} ${skipped}\n")
  else()
    string(APPEND lines "${test}\n")
  endif()
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/windows_tests.txt "${lines}")

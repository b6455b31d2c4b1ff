# kal_test(NAME SOURCES ... LIBS ... [LABELS ...])
# One test program per call, run by ctest natively or, in the Windows build, under wine.
function(kal_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  if(KAL_WINDOWS)
    target_link_options(${name} PRIVATE -mconsole)
  endif()
  add_test(NAME ${KAL_TEST_PREFIX}${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${KAL_TEST_PREFIX}${name} PROPERTIES TIMEOUT 600)
  if(T_LABELS)
    set_tests_properties(${KAL_TEST_PREFIX}${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# kal_fuzz(NAME SOURCES ... LIBS ... [SEEDS glob...] [SEEDS_FROM target...])
# A libFuzzer target (native clang build only) plus a short smoke run as a test. The run starts
# from the files that the SEEDS globs name, which the SEEDS_FROM targets make at build time; it
# works in a corpus folder of its own (cmake/fuzz-smoke.cmake).
function(kal_fuzz name)
  if(NOT KAL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;SEEDS;SEEDS_FROM" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(F_SEEDS_FROM)
    add_dependencies(${name} ${F_SEEDS_FROM})
  endif()
  # A list cannot pass through -D whole: "|" stands between the globs.
  string(REPLACE ";" "|" seeds "${F_SEEDS}")
  add_test(NAME ${KAL_TEST_PREFIX}${name}_smoke
           COMMAND ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${name}> -DCORPUS=${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus
                   "-DSEEDS=${seeds}" -P ${PROJECT_SOURCE_DIR}/cmake/fuzz-smoke.cmake)
  set_tests_properties(${KAL_TEST_PREFIX}${name}_smoke PROPERTIES LABELS fuzz TIMEOUT 120)
endfunction()

# The smoke run of a fuzz target (kal_fuzz): its corpus folder emptied and filled with the seeds
# that the globs name, then a short run on it, so that every run starts from the same inputs and
# what a run finds never lands among the tests' own files.
#   cmake -DFUZZER=<program> -DCORPUS=<folder> "-DSEEDS=<glob>|<glob>..." -P fuzz-smoke.cmake
file(REMOVE_RECURSE "${CORPUS}")
file(MAKE_DIRECTORY "${CORPUS}")
string(REPLACE "|" ";" globs "${SEEDS}")
set(count 0)
set(skipped 0)
foreach(glob IN LISTS globs)
  file(GLOB files LIST_DIRECTORIES false "${glob}")
  if(NOT files)
    # A fixture folder that moved would otherwise leave the run without its seeds, unnoticed.
    message(FATAL_ERROR "No seed matches ${glob}")
  endif()
  foreach(file IN LISTS files)
    file(SIZE "${file}" size)
    # libFuzzer reads only the first MiB of an input, and an archive cut there has lost its
    # directory: such a seed costs time and reaches nothing.
    if(size GREATER 1048576)
      math(EXPR skipped "${skipped} + 1")
      continue()
    endif()
    math(EXPR count "${count} + 1")
    get_filename_component(name "${file}" NAME)
    file(COPY_FILE "${file}" "${CORPUS}/${count}-${name}")
  endforeach()
endforeach()
message(STATUS "${count} seeds, ${skipped} over 1 MiB left out")
execute_process(COMMAND "${FUZZER}" -max_total_time=20 -rss_limit_mb=1024 "${CORPUS}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed: ${result}")
endif()

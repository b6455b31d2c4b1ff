# kal_ship(TARGET)
# A program or library that ships leaves the build stripped, as users get it. Its debug
# information stays beside it in <file>.debug, for crash analysis only (never shipped), and the
# stripped file names that file so that a debugger finds it.
function(kal_ship target)
  if(NOT KAL_WINDOWS)
    return()
  endif()
  set(file "$<TARGET_FILE:${target}>")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug "${file}" "${file}.debug"
    COMMAND ${CMAKE_STRIP} --strip-all "${file}"
    COMMAND ${CMAKE_OBJCOPY} "--add-gnu-debuglink=${file}.debug" "${file}"
    VERBATIM)
endfunction()

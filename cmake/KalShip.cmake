# What ships leaves the build as users get it: stripped, stamped with its commit's time rather than
# the build's, free of the build machine's folder names, with the oldest Windows it runs on in its
# headers, and signed when a certificate is given. Two builds of one commit in two folders give the
# same bytes (tools/reproducible.sh checks that).
if(KAL_WINDOWS)
  # ld, objcopy and strip take their PE time stamps from SOURCE_DATE_EPOCH: the caller's, else the
  # time of the commit that this tree is.
  set(KAL_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  if(KAL_SOURCE_DATE_EPOCH STREQUAL "")
    execute_process(COMMAND git rev-parse --show-toplevel WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
                    OUTPUT_VARIABLE kal_git_top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE kal_git_failed)
    if(NOT kal_git_failed AND kal_git_top STREQUAL CMAKE_SOURCE_DIR)
      execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
                      OUTPUT_VARIABLE KAL_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
  endif()
  if(NOT KAL_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(WARNING "Neither SOURCE_DATE_EPOCH nor a commit time: the shipped files carry the time of the build")
    set(kal_stamp "")
  else()
    set(kal_stamp ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${KAL_SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} "${KAL_SOURCE_DATE_EPOCH}")  # for string(TIMESTAMP) below
    set(CMAKE_C_LINKER_LAUNCHER ${kal_stamp})
    set(CMAKE_CXX_LINKER_LAUNCHER ${kal_stamp})
  endif()
  string(TIMESTAMP KAL_YEAR "%Y" UTC)
  # The debug information names these folders; the build folder may lie inside the sources, so
  # its mapping comes last and wins.
  add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}=." "-ffile-prefix-map=${CMAKE_BINARY_DIR}=build")

  set(KAL_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  string(REPLACE "." "," KAL_VERSION_COMMAS "${KAL_VERSION_TEXT}")
endif()

# kal_ship(TARGET WINDOWS major.minor DESCRIPTION text)
# A program or library that ships leaves the build stripped, as users get it. Its debug
# information stays beside it in <file>.debug, for crash analysis only (never shipped), and the
# stripped file names that file so that a debugger finds it. It carries the project's version in
# its version resource, and its headers name the oldest Windows that it runs on, so that an older
# one refuses to start it rather than failing halfway.
function(kal_ship target)
  if(NOT KAL_WINDOWS)
    return()
  endif()
  cmake_parse_arguments(S "" "WINDOWS;DESCRIPTION" "" ${ARGN})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(KAL_FILE_TYPE VFT_APP)
  else()
    set(KAL_FILE_TYPE VFT_DLL)
  endif()
  get_target_property(KAL_INTERNAL_NAME ${target} OUTPUT_NAME)
  if(NOT KAL_INTERNAL_NAME)
    set(KAL_INTERNAL_NAME ${target})
  endif()
  set(KAL_FILE_NAME "${KAL_INTERNAL_NAME}${CMAKE_${type}_SUFFIX}")
  set(KAL_FILE_DESCRIPTION "${S_DESCRIPTION}")
  set(version_rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
  configure_file("${CMAKE_SOURCE_DIR}/cmake/version.rc.in" "${version_rc}" @ONLY)
  target_sources(${target} PRIVATE "${version_rc}")
  string(REPLACE "." ";" floor "${S_WINDOWS}")
  list(GET floor 0 major)
  list(GET floor 1 minor)
  target_link_options(${target} PRIVATE
    "LINKER:--major-os-version,${major},--minor-os-version,${minor}"
    "LINKER:--major-subsystem-version,${major},--minor-subsystem-version,${minor}")
  set(file "$<TARGET_FILE:${target}>")
  set(sign "")
  if(SIGN_PKCS12)
    set(sign COMMAND bash "${CMAKE_SOURCE_DIR}/cmake/sign.sh" "${file}" "${SIGN_PKCS12}"
                     "epoch=${KAL_SOURCE_DATE_EPOCH}" "timestamp=${SIGN_TIMESTAMP_URL}")
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${kal_stamp} ${CMAKE_OBJCOPY} --only-keep-debug "${file}" "${file}.debug"
    COMMAND ${kal_stamp} ${CMAKE_STRIP} --strip-all "${file}"
    COMMAND ${kal_stamp} ${CMAKE_OBJCOPY} "--add-gnu-debuglink=${file}.debug" "${file}"
    ${sign}
    VERBATIM)
endfunction()

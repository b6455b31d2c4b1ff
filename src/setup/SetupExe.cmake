# Setup.exe: the program main over the setup library, with its manifest, version information and
# icon. The icon is drawn at build time, so that no binary lives in the repository.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(kal_res_out "${CMAKE_CURRENT_BINARY_DIR}/res")
add_custom_command(
  OUTPUT "${kal_res_out}/Setup.ico"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${kal_res_out}"
  COMMAND Python3::Interpreter "${CMAKE_CURRENT_SOURCE_DIR}/res/make_icon.py" "${kal_res_out}/Setup.ico"
  DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/res/make_icon.py"
  VERBATIM)
set(KAL_ICON_FILE "${kal_res_out}/Setup.ico")
# Internal cache: the window tests carry the same manifest.
set(KAL_MANIFEST_FILE "${kal_res_out}/Setup.manifest" CACHE INTERNAL "")
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/res/Setup.manifest.in" "${KAL_MANIFEST_FILE}" @ONLY)
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/res/Setup.rc.in" "${kal_res_out}/Setup.rc" @ONLY)
set_source_files_properties("${kal_res_out}/Setup.rc" PROPERTIES
  OBJECT_DEPENDS "${kal_res_out}/Setup.ico;${KAL_MANIFEST_FILE}")

# kal_setup_exe(TARGET LIBRARY URL): a Setup.exe over one build of the setup library, for the
# download address URL. Plain HTTP needs Windows Vista (GetTickCount64); HTTPS needs TLS 1.2 from
# Schannel, so Windows 7.
function(kal_setup_exe target library url)
  add_executable(${target} WIN32 "${CMAKE_CURRENT_SOURCE_DIR}/Setup.cpp" "${kal_res_out}/Setup.rc")
  set_target_properties(${target} PROPERTIES OUTPUT_NAME Setup)
  target_link_libraries(${target} PRIVATE ${library})
  if(url MATCHES "^https://")
    set(floor 6.1)
  else()
    set(floor 6.0)
  endif()
  kal_ship(${target} WINDOWS ${floor} DESCRIPTION "${KAL_PRODUCT} Setup")
endfunction()

kal_setup_exe(Setup kal_setup "${DOWNLOAD_BASE_URL}")

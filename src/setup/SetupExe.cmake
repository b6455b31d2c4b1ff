# Setup.exe: the program main over the setup library, with its manifest, version information and
# icon. The icon is drawn at build time, so that no binary lives in the repository.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
enable_language(RC)

set(kal_res_out "${CMAKE_CURRENT_BINARY_DIR}/res")
add_custom_command(
  OUTPUT "${kal_res_out}/Setup.ico"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${kal_res_out}"
  COMMAND Python3::Interpreter "${CMAKE_CURRENT_SOURCE_DIR}/res/make_icon.py" "${kal_res_out}/Setup.ico"
  DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/res/make_icon.py"
  VERBATIM)
set(KAL_ICON_FILE "${kal_res_out}/Setup.ico")
set(KAL_MANIFEST_FILE "${CMAKE_CURRENT_SOURCE_DIR}/res/Setup.manifest")
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/res/Setup.rc.in" "${kal_res_out}/Setup.rc" @ONLY)
set_source_files_properties("${kal_res_out}/Setup.rc" PROPERTIES
  OBJECT_DEPENDS "${kal_res_out}/Setup.ico;${KAL_MANIFEST_FILE}")

# kal_setup_exe(TARGET LIBRARY): a Setup.exe over one build of the setup library.
function(kal_setup_exe target library)
  add_executable(${target} WIN32 "${CMAKE_CURRENT_SOURCE_DIR}/Setup.cpp" "${kal_res_out}/Setup.rc")
  set_target_properties(${target} PROPERTIES OUTPUT_NAME Setup)
  target_link_libraries(${target} PRIVATE ${library})
  kal_ship(${target})
endfunction()

kal_setup_exe(Setup kal_setup)

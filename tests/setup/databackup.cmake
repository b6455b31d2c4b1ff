# The backup routine in-process under wine, also across the small volumes that the test run mounts
# (tools/test-volumes.sh); and the data step around it, with the archive from a scripted proxy on
# loopback and unpacked by the library built alongside.
kal_test(databackup_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/databackup_test.cpp LIBS kal_setup kal_scripted_server)
target_include_directories(databackup_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
add_dependencies(databackup_tests DelZip179 ziplib_fixtures)
target_compile_definitions(databackup_tests PRIVATE
  "KAL_ZIPLIB_FIXTURES=\"${CMAKE_BINARY_DIR}/tests/ziplib/fixtures\""
  "KAL_LIBRARY_DIR=\"$<TARGET_FILE_DIR:DelZip179>\""
  "KAL_TEST_VOLUMES=\"${KAL_TEST_VOLUMES}\"")
# It opens the main window and writes the shortcut where the desktop folder is.
set_tests_properties(${KAL_TEST_PREFIX}databackup_tests PROPERTIES RESOURCE_LOCK "desktop_folder;foreground"
                     FIXTURES_REQUIRED kal_volumes)

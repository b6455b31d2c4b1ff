# UnzipFile against the real zip library and archives made by Info-ZIP zip (tests/zip's fixtures).
# Compiled with its own copy of the routine, so that it does not wait for the whole installer library.
if(TARGET DelZip179 AND TARGET zip_fixtures AND TARGET kal_i18n)
  kal_test(unzip_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/unzip_test.cpp ${CMAKE_SOURCE_DIR}/src/setup/UnzipFile.cpp
           LIBS kal_zip kal_i18n)
  add_dependencies(unzip_tests DelZip179 zip_fixtures)
  target_include_directories(unzip_tests PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(unzip_tests PRIVATE
    "KAL_FIXTURES=\"${CMAKE_BINARY_DIR}/tests/zip/fixtures\""
    "KAL_REAL_LIBRARY=\"$<TARGET_FILE:DelZip179>\""
    "KAL_TEST_PASSWORD=\"${ARCHIVE_PASSWORD}\"")
endif()

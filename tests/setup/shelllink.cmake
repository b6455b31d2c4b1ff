# Built from the component's own source rather than kal_setup, so that the test does not wait on
# the rest of the installer.
kal_test(shelllink_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shelllink_test.cpp ${CMAKE_SOURCE_DIR}/src/setup/ShellLink.cpp
  LIBS kal_sys ole32 uuid)

kal_test(shellfolders_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/shellfolders_test.cpp LIBS kal_setup)
# Sets the current user's desktop folder for a while, as the window tests do.
set_tests_properties(${KAL_TEST_PREFIX}shellfolders_tests PROPERTIES RESOURCE_LOCK desktop_folder)

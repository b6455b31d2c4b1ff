# The main window and the two dialogs, in-process under wine. Each program needs its window to
# be the active one, for the focus it checks: they take the foreground in turn, with the kit's.
kal_test(window_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp LIBS kal_setup)
target_include_directories(window_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
# Sets the current user's desktop folder for a while, as the shell folder tests do.
set_tests_properties(${KAL_TEST_PREFIX}window_tests PROPERTIES RESOURCE_LOCK "desktop_folder;foreground")

# Without a "locale" folder beside the program every text shows as written, whatever LANG says.
kal_test(dialogs_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialogs_test.cpp LIBS kal_setup)
target_include_directories(dialogs_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
set_tests_properties(${KAL_TEST_PREFIX}dialogs_tests PROPERTIES ENVIRONMENT "LANG=nl_BE.UTF-8" RESOURCE_LOCK foreground)

# The same program beside the test catalogue, with LANG choosing it: the dialog's own texts are
# translated.
if(TARGET kal_test_catalogs)
  kal_test(dialogs_catalogue_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialogs_test.cpp LIBS kal_setup)
  target_include_directories(dialogs_catalogue_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(dialogs_catalogue_tests PRIVATE KAL_WITH_CATALOGUE=1)
  set_target_properties(dialogs_catalogue_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-catalogs)
  add_dependencies(dialogs_catalogue_tests kal_test_catalogs)
  set_tests_properties(${KAL_TEST_PREFIX}dialogs_catalogue_tests PROPERTIES ENVIRONMENT "LANG=nl_BE.UTF-8"
                       RESOURCE_LOCK foreground)
endif()


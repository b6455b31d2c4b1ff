# The main window and the two dialogs, in-process under wine.
kal_test(window_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp LIBS kal_setup)
target_include_directories(window_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)

# Without a "locale" folder beside the program every text shows as written, whatever LANG says.
kal_test(dialogs_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialogs_test.cpp LIBS kal_setup)
target_include_directories(dialogs_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
set_tests_properties(${KAL_TEST_PREFIX}dialogs_tests PROPERTIES ENVIRONMENT "LANG=nl_BE.UTF-8")

# The same program beside the test catalogue, with LANG choosing it: the dialog's own texts are
# translated.
if(TARGET kal_test_catalogs)
  kal_test(dialogs_catalogue_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialogs_test.cpp LIBS kal_setup)
  target_include_directories(dialogs_catalogue_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(dialogs_catalogue_tests PRIVATE KAL_WITH_CATALOGUE=1)
  set_target_properties(dialogs_catalogue_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-catalogs)
  add_dependencies(dialogs_catalogue_tests kal_test_catalogs)
  set_tests_properties(${KAL_TEST_PREFIX}dialogs_catalogue_tests PROPERTIES ENVIRONMENT "LANG=nl_BE.UTF-8")
endif()

# Which window is active and has the focus is one state for the whole display: tests that open
# dialogs or look for them by class take turns.
set_tests_properties(${KAL_TEST_PREFIX}window_tests ${KAL_TEST_PREFIX}dialogs_tests PROPERTIES RESOURCE_LOCK kal_desktop_focus)
if(TARGET kal_test_catalogs)
  set_tests_properties(${KAL_TEST_PREFIX}dialogs_catalogue_tests PROPERTIES RESOURCE_LOCK kal_desktop_focus)
endif()

# The main window and the two dialogs, in-process under wine. Each program needs its window to
# be the active one, for the focus it checks: they take the foreground in turn, with the kit's.
# The program carries Setup.exe's manifest, for the same controls and DPI awareness.
enable_language(RC)
set(kal_window_rc "${CMAKE_CURRENT_BINARY_DIR}/window_tests.rc")
file(WRITE "${kal_window_rc}" "1 24 \"${KAL_MANIFEST_FILE}\"\n")
set_source_files_properties("${kal_window_rc}" PROPERTIES
  OBJECT_DEPENDS "${KAL_MANIFEST_FILE}")
kal_test(window_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp "${kal_window_rc}"
         LIBS kal_setup kal_e2e_driver)
target_include_directories(window_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(window_tests PRIVATE KAL_SCREENSHOTS="${CMAKE_BINARY_DIR}/screenshots")
# Sets the current user's desktop folder for a while, as the shell folder tests do.
set_tests_properties(${KAL_TEST_PREFIX}window_tests PROPERTIES RESOURCE_LOCK "desktop_folder;foreground")
# The pages at 125, 150 and 200 % (the whole program runs at 100 %), each in the prefix that
# wine-run keeps for other scales.
foreach(dpi 120 144 192)
  add_test(NAME ${KAL_TEST_PREFIX}window_tests_${dpi}dpi COMMAND window_tests --gtest_brief=1
           --gtest_filter=WindowTest.EveryPageHoldsItsControlsAndTheirTextsAtThisScale)
  set_tests_properties(${KAL_TEST_PREFIX}window_tests_${dpi}dpi PROPERTIES
    ENVIRONMENT "KAL_WINE_DPI=${dpi}" RESOURCE_LOCK "scaled_prefix;foreground" TIMEOUT 600)
endforeach()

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


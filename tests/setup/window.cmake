# The main window and the two dialogs, in-process under wine. Each program needs its window to
# be the active one, for the focus it checks: they take the foreground in turn, with the kit's.
# The program carries Setup.exe's manifest, for the same controls and DPI awareness.
enable_language(RC)
set(kal_window_rc "${CMAKE_CURRENT_BINARY_DIR}/window_tests.rc")
file(WRITE "${kal_window_rc}" "1 24 \"${KAL_MANIFEST_FILE}\"\n")
set_source_files_properties("${kal_window_rc}" PROPERTIES
  OBJECT_DEPENDS "${KAL_MANIFEST_FILE}")
kal_test(window_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp "${kal_window_rc}"
         LIBS kal_setup kal_e2e_driver oleacc)
target_include_directories(window_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(window_tests PRIVATE KAL_SCREENSHOTS="${CMAKE_BINARY_DIR}/screenshots")
# Sets the current user's desktop folder for a while, as the shell folder tests do. The
# high-contrast case sets the system's colours, which wine keeps for the whole session: it runs in
# a session of its own below.
set_tests_properties(${KAL_TEST_PREFIX}window_tests PROPERTIES RESOURCE_LOCK "desktop_folder;foreground"
  ENVIRONMENT "GTEST_FILTER=-WindowTest.HighContrast*")
# The pages at 125, 150 and 200 % (the whole program runs at 100 %), each in the prefix that
# wine-run keeps for other scales, in a wine session of its own; at 150 % also in high contrast,
# and at 200 % once more on a screen too small for the window at that scale.
set(kal_window_scaled "WindowTest.EveryPageHoldsItsControlsAndTheirTextsAtThisScale:WindowTest.OpensWhollyInside*")
foreach(run 120dpi 144dpi 192dpi 192dpi_small_screen)
  string(REGEX MATCH "^[0-9]+" dpi "${run}")
  set(filter "${kal_window_scaled}")
  set(environment "KAL_WINE_DPI=${dpi}")
  if(run STREQUAL "144dpi")
    string(APPEND filter ":WindowTest.HighContrast*")
  elseif(run MATCHES "small")
    list(APPEND environment "KAL_WINE_SCREEN=800x600")
  endif()
  add_test(NAME ${KAL_TEST_PREFIX}window_tests_${run} COMMAND window_tests --gtest_brief=1 --gtest_filter=${filter})
  set_tests_properties(${KAL_TEST_PREFIX}window_tests_${run} PROPERTIES
    ENVIRONMENT "${environment}" RESOURCE_LOCK "scaled_prefix;foreground" TIMEOUT 600)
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


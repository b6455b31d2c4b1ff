# The work steps when their work fails in a way of its own kind, in-process under wine; the
# download goes through a scripted proxy on loopback.
kal_test(step_failure_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/step_failure_test.cpp LIBS kal_setup kal_scripted_server)
target_include_directories(step_failure_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
# Its error boxes stay above all windows: not while another test watches the focus.
set_tests_properties(${KAL_TEST_PREFIX}step_failure_tests PROPERTIES RESOURCE_LOCK foreground)

kal_test(download_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/download_test.cpp LIBS kal_setup kal_scripted_server)

kal_test(shellfolders_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/shellfolders_test.cpp LIBS kal_setup)

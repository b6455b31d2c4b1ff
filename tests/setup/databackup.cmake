kal_test(databackup_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/databackup_test.cpp LIBS kal_setup)

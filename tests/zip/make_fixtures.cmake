# Makes the test archives from the sample tree with Info-ZIP zip.
#   cmake -DSRC=<tree> -DOUT=<folder> "-DPASSWORD=<password>|" -P make_fixtures.cmake
# cmake trims the value of -D, so the password comes with a "|" after it to keep its trailing space.
string(REGEX REPLACE "\\|$" "" PASSWORD "${PASSWORD}")
file(REMOVE_RECURSE "${OUT}/tree")
file(COPY "${SRC}/" DESTINATION "${OUT}/tree")
# Big enough for several progress blocks, generated rather than kept in the repository.
string(REPEAT "A line of sample text, 0123456789.\n" 20000 big)
file(WRITE "${OUT}/tree/sub/deeper/c.txt" "${big}")
file(REMOVE "${OUT}/sample.zip" "${OUT}/sample64.zip")
execute_process(COMMAND zip -q -r -X -P "${PASSWORD}" "${OUT}/sample.zip" . WORKING_DIRECTORY "${OUT}/tree"
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND zip -q -r -X -fz "${OUT}/sample64.zip" . WORKING_DIRECTORY "${OUT}/tree"
                COMMAND_ERROR_IS_FATAL ANY)

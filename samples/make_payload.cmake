# Makes the sample download folder: the zip library and the three archives, made with Info-ZIP zip
# and the archive password.
#   cmake -DSRC=<samples/payload> -DOUT=<folder> -DLIBRARY=<DelZip179.dll> -DPROGRAM=<Morvante.EXE>
#         "-DPASSWORD=<password>|" -P make_payload.cmake
# cmake trims the value of -D, so the password comes with a "|" after it to keep its trailing space.
string(REGEX REPLACE "\\|$" "" PASSWORD "${PASSWORD}")
set(work "${OUT}.work")
file(REMOVE_RECURSE "${OUT}" "${work}")
file(MAKE_DIRECTORY "${OUT}")
file(COPY "${LIBRARY}" DESTINATION "${OUT}")

file(COPY "${SRC}/main/" DESTINATION "${work}/main")
file(COPY "${PROGRAM}" DESTINATION "${work}/main")
file(COPY "${SRC}/upgrade/" DESTINATION "${work}/upgrade")
file(COPY "${SRC}/data/" DESTINATION "${work}/data")
foreach(archive main upgrade data)
  # -D: no folder entries; -X: no Unix extra fields, as an archive made on Windows would be.
  execute_process(COMMAND zip -q -r -D -X -P "${PASSWORD}" "${OUT}/${archive}.zip" .
                  WORKING_DIRECTORY "${work}/${archive}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(REMOVE_RECURSE "${work}")

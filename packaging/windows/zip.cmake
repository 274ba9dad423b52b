# Builds the Windows .zip, in script mode:
#   cmake -DVERSAO=VERSION -DEXE=trocaletra.exe -DSAIDA=trocaletra-VERSION-win64.zip -P zip.cmake
# One folder, trocaletra-VERSION-win64, with the program and the read-me, in that order
# and with modes 0755 and 0644 whatever the umask. Info-ZIP's zip with -X keeps no owner
# and no Unix times, only each file's DOS time, which is local time: the files are dated
# SOURCE_DATE_EPOCH (now, when it is unset) and zipped in UTC, so that two builds give
# the same bytes whoever makes them, wherever and on whatever file system.
get_filename_component(pasta ${SAIDA} DIRECTORY)
set(nome trocaletra-${VERSAO}-win64)
set(palco ${pasta}/zip)
file(REMOVE_RECURSE ${palco})
file(MAKE_DIRECTORY ${palco}/${nome})
file(COPY ${EXE} DESTINATION ${palco}/${nome} FILE_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(COPY ${CMAKE_CURRENT_LIST_DIR}/LEIAME.txt DESTINATION ${palco}/${nome} FILE_PERMISSIONS
  OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# string(TIMESTAMP) takes SOURCE_DATE_EPOCH when it is set.
string(TIMESTAMP data "%Y%m%d%H%M.%S" UTC)
set(arquivos ${nome}/trocaletra.exe ${nome}/LEIAME.txt)
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC touch -t ${data} ${arquivos}
  WORKING_DIRECTORY ${palco} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${SAIDA})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC zip -q -X -D -9 ${SAIDA} ${arquivos}
  WORKING_DIRECTORY ${palco} COMMAND_ERROR_IS_FATAL ANY)

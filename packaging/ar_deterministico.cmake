# Run by CPack on the packages it has made. The ar wrapper of a .deb records each member's
# mode as the builder's umask left it in CPack's scratch folder; rewritten by ar in its
# deterministic mode, every member is 0644, owned by 0:0 and dated 0.
foreach(pacote IN LISTS CPACK_PACKAGE_FILES)
  if(NOT pacote MATCHES "[.]deb$")
    continue()
  endif()
  set(pasta "${pacote}.membros")
  file(REMOVE_RECURSE "${pasta}")
  file(MAKE_DIRECTORY "${pasta}")
  execute_process(COMMAND ar t "${pacote}" OUTPUT_VARIABLE membros COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "\n$" "" membros "${membros}")
  string(REPLACE "\n" ";" membros "${membros}")
  execute_process(COMMAND ar x "${pacote}" WORKING_DIRECTORY "${pasta}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${pacote}")
  execute_process(COMMAND ar rcD "${pacote}" ${membros} WORKING_DIRECTORY "${pasta}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${pasta}")
endforeach()

# Run by CPack on the files it is about to pack: every directory 0755 and every file 0644,
# the program 0755, whatever the umask of whoever built them, so that the packages
# install files that every user may read and two builds give the same bytes.
file(GLOB_RECURSE entradas LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(entrada IN LISTS entradas)
  if(IS_DIRECTORY "${entrada}" OR entrada MATCHES "/bin/trocaletra$|/trocaletra[.]exe$")
    file(CHMOD "${entrada}" PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD "${entrada}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()

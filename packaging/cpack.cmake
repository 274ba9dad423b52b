# What `cmake --install` puts where, and the packages CPack makes of it: a .deb on
# Linux, a .zip of the Windows program.

# This folder, which holds every file that packaging takes.
set(empacotamento ${CMAKE_CURRENT_LIST_DIR})

set(CPACK_PACKAGE_NAME trocaletra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The trocaletra developers")
set(CPACK_PACKAGE_CONTACT "trocaletra developers <trocaletra@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "cifra e decifra textos com uma troca fixa de letras / letter-substitution cipher")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Packages that two builds make alike, whatever the umask (the time stamps come from
# SOURCE_DATE_EPOCH, which the presets set).
set(CPACK_PRE_BUILD_SCRIPTS ${empacotamento}/modos.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${empacotamento}/ar_deterministico.cmake)

if(WIN32)
  # The installer, beside the .zip (target msi): built from the program and the read-me.
  set(msi ${CMAKE_CURRENT_BINARY_DIR}/trocaletra-${PROJECT_VERSION}-win64.msi)
  add_custom_command(OUTPUT ${msi}
    COMMAND ${CMAKE_COMMAND} -DVERSAO=${PROJECT_VERSION} -DEXE=$<TARGET_FILE:trocaletra>
            -DSTRIP=${CMAKE_STRIP} -DSAIDA=${msi} -P ${empacotamento}/windows/msi.cmake
    DEPENDS trocaletra ${empacotamento}/windows/msi.cmake ${empacotamento}/windows/trocaletra.wxs
            ${empacotamento}/windows/LEIAME.txt
    VERBATIM)
  add_custom_target(msi DEPENDS ${msi})

  install(TARGETS trocaletra RUNTIME DESTINATION .)
  install(FILES ${empacotamento}/windows/LEIAME.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  include(CPack)
  return()
endif()

include(GNUInstallDirs)
install(TARGETS trocaletra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages and the changelog are installed compressed, as Debian wants them:
# gzip -9, with no name or time stamp inside, so that a rebuild gives the same bytes.
# comprime(SOURCE NAME DIR) installs SOURCE as DIR/NAME.gz.
function(comprime fonte nome destino)
  set(saida ${CMAKE_CURRENT_BINARY_DIR}/${destino}/${nome})
  add_custom_command(OUTPUT ${saida}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${empacotamento}/${fonte} ${saida}
    COMMAND gzip -9nf ${saida}
    DEPENDS ${empacotamento}/${fonte}
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY comprimidos ${saida}.gz)
  install(FILES ${saida}.gz DESTINATION ${destino})
endfunction()

comprime(man/trocaletra.1 trocaletra.1 ${CMAKE_INSTALL_MANDIR}/man1)
comprime(man/trocaletra.pt_BR.1 trocaletra.1 ${CMAKE_INSTALL_MANDIR}/pt_BR/man1)
comprime(debian/changelog changelog ${CMAKE_INSTALL_DOCDIR})
get_property(comprimidos GLOBAL PROPERTY comprimidos)
add_custom_target(documentacao ALL DEPENDS ${comprimidos})

# Tab completion in the three common shells, each where the shell looks by itself.
install(FILES ${empacotamento}/completions/trocaletra.bash RENAME trocaletra
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${empacotamento}/completions/_trocaletra
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${empacotamento}/completions/trocaletra.fish
  DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES ${empacotamento}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build names its Debian architecture (the toolchain file sets it); a native one
# asks dpkg.
if(arquitetura_debian)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${arquitetura_debian})
endif()
set(CPACK_PACKAGE_DESCRIPTION [=[
O trocaletra cifra um arquivo de texto com uma substituição fixa das 26
letras latinas e decifra-o de volta (trocaletra CIFRA, trocaletra DECIFRA).
Ao cifrar, as letras passam a minúsculas e as vogais acentuadas do português
e o cedilha perdem o acento; o resto passa sem mudança. Trabalha byte a byte
em ISO 8859-1 / Windows-1252.

trocaletra enciphers a text file with a fixed substitution of the 26 Latin
letters and deciphers it back. Enciphering lower-cases letters and strips the
accents of the Portuguese vowels and the cedilla; everything else passes
unchanged. It works byte by byte in ISO 8859-1 / Windows-1252.]=])
include(CPack)

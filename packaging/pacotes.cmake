# The release files of the project, when it is built on its own: the Debian packages
# (target deb), and for Windows the installer (target msi) and a .zip (target zip).

# This folder, which holds every file that packaging takes.
set(empacotamento ${CMAKE_CURRENT_LIST_DIR})

if(NOT WIN32)
  # Built the Debian way, by dpkg-buildpackage with the reference packaging in
  # packaging/debian, from a source tarball of this checkout: the .deb and its -dbgsym for
  # this build's architecture (a cross build's toolchain file names it), and for the build
  # machine's own architecture the source package too, all in the build folder.
  set(fonte ${CMAKE_BINARY_DIR}/trocaletra-${PROJECT_VERSION}.tar.gz)
  add_custom_target(deb
    COMMAND ${empacotamento}/fonte.sh ${CMAKE_BINARY_DIR}
    COMMAND ${empacotamento}/deb.sh ${fonte} ${CMAKE_BINARY_DIR} ${arquitetura_debian}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    USES_TERMINAL
    VERBATIM)
  return()
endif()

# The installer's custom actions for the system PATH: a DLL that needs nothing but the
# system's own (its C++ runtime linked in), with no time stamp, stripped.
add_library(caminho MODULE ${empacotamento}/windows/caminho.cpp)
set_target_properties(caminho PROPERTIES PREFIX "")
# -l: the name msi is the installer target's.
target_link_libraries(caminho PRIVATE -lmsi)
target_link_options(caminho PRIVATE -static LINKER:--no-insert-timestamp -s)

# The Start menu's prompt, opened in the user's Documents folder: a window program, so
# that no console flashes before cmd's own.
add_executable(trocaletra-prompt WIN32 ${empacotamento}/windows/prompt.cpp)
target_link_libraries(trocaletra-prompt PRIVATE shell32 ole32)
target_link_options(trocaletra-prompt PRIVATE -static LINKER:--no-insert-timestamp -s)

# The installer and the .zip, each built from the program and the read-me by a script of
# its own, dated by SOURCE_DATE_EPOCH (which the presets set).
set(msi ${CMAKE_CURRENT_BINARY_DIR}/trocaletra-${PROJECT_VERSION}-win64.msi)
add_custom_command(OUTPUT ${msi}
  COMMAND ${CMAKE_COMMAND} -DVERSAO=${PROJECT_VERSION} -DEXE=$<TARGET_FILE:trocaletra>
          -DDLL=$<TARGET_FILE:caminho> -DICONE=${icone} -DPROMPT=$<TARGET_FILE:trocaletra-prompt> -DSAIDA=${msi}
          -P ${empacotamento}/windows/msi.cmake
  DEPENDS trocaletra caminho trocaletra-prompt ${icone} ${empacotamento}/windows/msi.cmake ${empacotamento}/windows/trocaletra.wxs
          ${empacotamento}/windows/LEIAME.txt
  VERBATIM)
add_custom_target(msi DEPENDS ${msi})

set(zip ${CMAKE_CURRENT_BINARY_DIR}/trocaletra-${PROJECT_VERSION}-win64.zip)
add_custom_command(OUTPUT ${zip}
  COMMAND ${CMAKE_COMMAND} -DVERSAO=${PROJECT_VERSION} -DEXE=$<TARGET_FILE:trocaletra>
          -DSAIDA=${zip} -P ${empacotamento}/windows/zip.cmake
  DEPENDS trocaletra ${empacotamento}/windows/zip.cmake ${empacotamento}/windows/LEIAME.txt
  VERBATIM)
add_custom_target(zip DEPENDS ${zip})

# Builds the Windows installer from trocaletra.wxs with msitools, in script mode:
#   cmake -DVERSAO=1.0.0 -DEXE=trocaletra.exe -DSAIDA=trocaletra-1.0.0-win64.msi -P msi.cmake
# wixl finds sources only by relative names, so the two files are staged beside the
# output first. wixl has no Environment element and writes language 1033 into the
# summary, so msibuild adds the PATH entry with its two standard actions, and the
# summary's language.
get_filename_component(pasta ${SAIDA} DIRECTORY)
set(palco ${pasta}/msi)
file(REMOVE_RECURSE ${palco})
file(MAKE_DIRECTORY ${palco})
file(COPY ${EXE} ${CMAKE_CURRENT_LIST_DIR}/LEIAME.txt DESTINATION ${palco})
execute_process(
  COMMAND wixl -a x64 -D Versao=${VERSAO} -D Exe=trocaletra.exe -D Leiame=LEIAME.txt
          -o ${SAIDA} ${CMAKE_CURRENT_LIST_DIR}/trocaletra.wxs
  WORKING_DIRECTORY ${palco}
  COMMAND_ERROR_IS_FATAL ANY)

# The system PATH gets the folder at the end ([~] keeps what it held) on install, and
# loses it on removal (=-: set, then removed with the component; *: the system's).
set(ambiente [[
CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE,
  `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)
]])
execute_process(
  COMMAND msibuild ${SAIDA}
    -q "${ambiente}"
    -q "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES ('CaminhoDoPrograma', '=-*PATH', '[~];[INSTALLDIR]', 'Programa')"
    -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)"
    -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)"
  COMMAND_ERROR_IS_FATAL ANY)

# The package code that wixl chose stays; the summary's language becomes Portuguese (Brazil).
execute_process(COMMAND msiinfo suminfo ${SAIDA} OUTPUT_VARIABLE resumo COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "Revision number \\(UUID\\): ({[-0-9A-F]+})" _ "${resumo}")
execute_process(
  COMMAND msibuild ${SAIDA} -s "trocaletra ${VERSAO}" "The trocaletra developers" "x64;1046" "${CMAKE_MATCH_1}"
  COMMAND_ERROR_IS_FATAL ANY)

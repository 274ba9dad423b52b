# Builds the Windows installer from trocaletra.wxs with msitools, in script mode:
#   cmake -DVERSAO=1.0.0 -DEXE=trocaletra.exe -DDLL=caminho.dll
#         -DSAIDA=trocaletra-1.0.0-win64.msi -P msi.cmake
# wixl finds sources only by relative names, so the files are staged beside the output
# first. Two builds of the same files give the same bytes: the product and package codes
# are name-based UUIDs of what the package holds, the files are dated SOURCE_DATE_EPOCH
# (now, when it is unset) for the cabinet, and wixl and msibuild, which date the summary
# by the clock, run under faketime frozen at that date.
cmake_minimum_required(VERSION 3.25)
get_filename_component(pasta ${SAIDA} DIRECTORY)
set(palco ${pasta}/msi)
file(REMOVE_RECURSE ${palco})
file(MAKE_DIRECTORY ${palco})
file(COPY_FILE ${EXE} ${palco}/trocaletra.exe)
file(COPY_FILE ${DLL} ${palco}/caminho.dll)
file(COPY_FILE ${CMAKE_CURRENT_LIST_DIR}/LEIAME.txt ${palco}/LEIAME.txt)
set(arquivos trocaletra.exe caminho.dll LEIAME.txt)

# string(TIMESTAMP) takes SOURCE_DATE_EPOCH when it is set.
string(TIMESTAMP toque "%Y%m%d%H%M.%S" UTC)
string(TIMESTAMP relogio "%Y-%m-%d %H:%M:%S" UTC)
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC touch -t ${toque} ${arquivos}
  WORKING_DIRECTORY ${palco} COMMAND_ERROR_IS_FATAL ANY)
set(parado ${CMAKE_COMMAND} -E env TZ=UTC faketime -f ${relogio})

# Both codes name what the package holds: the same files give the same codes, and any
# other build of a version is another product, which upgrades this one in place (a
# package of the same ProductCode with other files would be refused as "another version
# of this product").
set(espaco 3B0F2D6A-5E41-4C8E-9A7D-2C61F0B84E95)
set(resumos "${VERSAO}")
foreach(arquivo ${palco}/trocaletra.exe ${palco}/caminho.dll ${palco}/LEIAME.txt
        ${CMAKE_CURRENT_LIST_DIR}/trocaletra.wxs ${CMAKE_CURRENT_LIST_FILE})
  file(SHA256 ${arquivo} resumo)
  string(APPEND resumos ":${resumo}")
endforeach()
string(UUID codigo_produto NAMESPACE ${espaco} NAME "produto:${resumos}" TYPE SHA1 UPPER)
string(UUID codigo_pacote NAMESPACE ${espaco} NAME "pacote:${resumos}" TYPE SHA1 UPPER)

execute_process(
  COMMAND ${parado} wixl -a x64 -D Versao=${VERSAO} -D Codigo=${codigo_produto}
          -o ${SAIDA} ${CMAKE_CURRENT_LIST_DIR}/trocaletra.wxs
  WORKING_DIRECTORY ${palco}
  COMMAND_ERROR_IS_FATAL ANY)

# What wixl cannot say. Its MajorUpgrade counts an equal version as neither older nor
# newer, so another build of this version would install beside it: 513 (any version up
# to and including this one, features migrated) makes it an upgrade; the attributes are
# part of the row's key, so the row is written anew. It writes rollback actions as plain
# ones: 3393 is a DLL's entry, run in the script's rollback as the system, its status
# ignored. The custom actions are placed here, by number:
#  - LembraPasta before the folders are resolved, when INSTALLDIR is not given: every
#    later run (repair, upgrade, uninstall) acts on the folder of the install;
#  - TiraDoCaminho when the program goes, before the registry values go, since it reads
#    what was added from the product's key; should the removal fail later, its rollback
#    DevolveAoCaminho puts the folder back, unless PATH still has it;
#  - DadosDoCaminho and AdicionaAoCaminho after the files are in, when the program comes
#    to a machine without it (a repair leaves PATH alone, so that its rollback cannot
#    take out what the first install added), with their rollback DesfazCaminho first;
#  - AvisaDoCaminho after the script has run, in the user's session.
set(sequencia
  "LembraPasta|51|PASTAANTERIOR AND NOT INSTALLDIR"
  "LocalDaInstalacao|1001|"
  "DadosDaDevolucao|2580|$Programa=2"
  "DevolveAoCaminho|2585|$Programa=2"
  "TiraDoCaminho|2590|$Programa=2"
  "DesfazCaminho|4010|$Programa=3 AND NOT Installed"
  "DadosDoCaminho|4015|$Programa=3 AND NOT Installed"
  "AdicionaAoCaminho|4020|$Programa=3 AND NOT Installed"
  "AvisaDoCaminho|6610|")
execute_process(COMMAND msiinfo export ${SAIDA} Property OUTPUT_VARIABLE propriedades COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "\nUpgradeCode\t({[-0-9A-F]+})" _ "${propriedades}")
set(codigo_atualizacao ${CMAKE_MATCH_1})
set(consultas
  -q "DELETE FROM `Upgrade` WHERE `ActionProperty`='WIX_UPGRADE_DETECTED'"
  -q "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) VALUES ('${codigo_atualizacao}', '${VERSAO}', 513, 'WIX_UPGRADE_DETECTED')"
  -q "UPDATE `CustomAction` SET `Type`=3393 WHERE `Action`='DesfazCaminho' OR `Action`='DevolveAoCaminho'")
foreach(passo ${sequencia})
  string(REPLACE "|" ";" passo "${passo}")
  list(GET passo 0 acao)
  list(GET passo 1 numero)
  list(GET passo 2 condicao)
  list(APPEND consultas -q
    "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('${acao}', '${condicao}', ${numero})")
endforeach()
execute_process(COMMAND ${parado} msibuild ${SAIDA} ${consultas} COMMAND_ERROR_IS_FATAL ANY)

# The summary: the package code, and the language Portuguese (Brazil), which wixl writes
# as 1033.
execute_process(
  COMMAND ${parado} msibuild ${SAIDA} -s "trocaletra ${VERSAO}" "The trocaletra developers" "x64;1046"
          "{${codigo_pacote}}"
  COMMAND_ERROR_IS_FATAL ANY)

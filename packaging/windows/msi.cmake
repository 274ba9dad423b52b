# Builds the Windows installer from trocaletra.wxs with msitools, in script mode:
#   cmake -DVERSAO=VERSION -DEXE=trocaletra.exe -DDLL=caminho.dll -DICONE=trocaletra.ico
#         -DPROMPT=trocaletra-prompt.exe
#         -DSAIDA=trocaletra-VERSION-win64.msi -P msi.cmake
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
file(COPY_FILE ${ICONE} ${palco}/trocaletra.ico)
file(COPY_FILE ${PROMPT} ${palco}/trocaletra-prompt.exe)
set(arquivos trocaletra.exe caminho.dll LEIAME.txt trocaletra.ico trocaletra-prompt.exe)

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
foreach(arquivo ${palco}/trocaletra.exe ${palco}/caminho.dll ${palco}/LEIAME.txt ${palco}/trocaletra.ico
        ${palco}/trocaletra-prompt.exe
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
# part of the row's key, so the row is written anew. It puts RemoveExistingProducts
# before InstallInitialize, where the old version is removed outside the script, for
# good even when the new one then fails: it goes just after InstallInitialize, inside
# the script, whose rollback puts the old version back. It writes rollback and commit
# actions as plain ones: 3393 is a DLL's entry run in the script's rollback as the
# system, 3649 in its commit, their status ignored. The custom actions are placed here,
# by number:
#  - LembraPasta before the folders are resolved, when INSTALLDIR is not given, in both
#    sequences: every later run (repair, upgrade, uninstall) acts on the folder of the
#    install, also one with a window, whose CostFinalize would resolve INSTALLDIR to
#    the default before the execute sequence starts;
#  - ConferePasta before the launch conditions, in both sequences, which refuse a
#    folder that it finds is no full path;
#  - DescartaDesfazer as the script starts, after the old version's removal is
#    scripted and before anything changes PATH;
#  - TiraDoCaminho when the program goes, but not for an upgrade, whose new version takes
#    the entry over where it stands; before the registry values go, since it reads what
#    was added from the product's key; with its rollback DesfazRetirada first;
#  - DadosDoCaminho and AdicionaAoCaminho after the files are in, at every install,
#    upgrade and repair (the action tells them apart), with their rollback
#    DesfazAcrescimo first;
#  - ConfirmaCaminho in the commit of a script that succeeded, and as its last action,
#    ConfirmaSemDesfazer, when rollback is disabled and no commit runs;
#  - AvisaDoCaminho after the script has run, in the user's session.
set(sequencia
  "LembraPasta|51|PASTAANTERIOR AND NOT INSTALLDIR"
  "ConferePasta|52|"
  "LocalDaInstalacao|1001|"
  "PastasNovas|1010|$Programa=3"
  "DescartaDesfazer|1502|"
  "DesfazRetirada|2585|$Programa=2 AND NOT UPGRADINGPRODUCTCODE"
  "TiraDoCaminho|2590|$Programa=2 AND NOT UPGRADINGPRODUCTCODE"
  "TiraPastas|3650|$Programa=2 AND NOT UPGRADINGPRODUCTCODE"
  "DesfazAcrescimo|4010|$Programa=3"
  "DadosDoCaminho|4015|$Programa=3"
  "AdicionaAoCaminho|4020|$Programa=3"
  "DesfazPastas|4025|$Programa=3"
  "AnotaPastas|4030|$Programa=3"
  "ConfirmaCaminho|6590|"
  "ConfirmaSemDesfazer|6595|RollbackDisabled"
  "AvisaDoCaminho|6610|")
# The program's version, as its version resource has it (VS_FIXEDFILEINFO, whose
# signature FEEF04BD is followed by the structure's version and then the file's, most
# significant half first, each in little-endian order): wixl leaves the File row's Version
# empty and gives the program a hash as if it had none, so the file-version rules would
# not apply to it. Only unversioned files keep their MsiFileHash rows.
file(READ ${palco}/trocaletra.exe conteudo HEX)
# The first signature at a byte's start (an even place of the hexadecimal text), looked
# for by string(FIND): a regular expression over the whole program overflows CMake's stack.
set(inicio -1)
set(base 0)
set(resto "${conteudo}")
while(inicio EQUAL -1)
  string(FIND "${resto}" "bd04effe" achado)
  if(achado EQUAL -1)
    message(FATAL_ERROR "${EXE} has no version resource")
  endif()
  math(EXPR absoluto "${base} + ${achado}")
  math(EXPR impar "${absoluto} % 2")
  if(impar)
    math(EXPR base "${absoluto} + 1")
    string(SUBSTRING "${conteudo}" ${base} -1 resto)
  else()
    math(EXPR inicio "${absoluto} + 8")
  endif()
endwhile()
set(partes)
foreach(deslocamento 12 8 20 16)
  math(EXPR posicao "${inicio} + ${deslocamento}")
  string(SUBSTRING "${conteudo}" ${posicao} 4 palavra)
  string(SUBSTRING "${palavra}" 2 2 alto)
  string(SUBSTRING "${palavra}" 0 2 baixo)
  math(EXPR numero "0x${alto}${baixo}")
  list(APPEND partes ${numero})
endforeach()
list(JOIN partes "." versao_do_programa)

execute_process(COMMAND msiinfo export ${SAIDA} Property OUTPUT_VARIABLE propriedades COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "\nUpgradeCode\t({[-0-9A-F]+})" _ "${propriedades}")
set(codigo_atualizacao ${CMAKE_MATCH_1})
set(consultas
  -q "DELETE FROM `Upgrade` WHERE `ActionProperty`='WIX_UPGRADE_DETECTED'"
  -q "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) VALUES ('${codigo_atualizacao}', '${VERSAO}', 513, 'WIX_UPGRADE_DETECTED')"
  -q "UPDATE `File` SET `Version`='${versao_do_programa}' WHERE `File`='trocaletra.exe'"
  -q "DELETE FROM `MsiFileHash` WHERE `File_`='trocaletra.exe'"
  -q "UPDATE `InstallExecuteSequence` SET `Sequence`=1501 WHERE `Action`='RemoveExistingProducts'"
  -q "UPDATE `CustomAction` SET `Type`=3393 WHERE `Action`='DesfazAcrescimo' OR `Action`='DesfazRetirada' OR `Action`='DesfazPastas'"
  -q "UPDATE `CustomAction` SET `Type`=3649 WHERE `Action`='ConfirmaCaminho'")
foreach(passo ${sequencia} "LembraPasta|51|PASTAANTERIOR AND NOT INSTALLDIR|InstallUISequence"
        "ConferePasta|52||InstallUISequence")
  string(REPLACE "|" ";" passo "${passo}")
  list(GET passo 0 acao)
  list(GET passo 1 numero)
  list(GET passo 2 condicao)
  list(LENGTH passo partes)
  set(tabela InstallExecuteSequence)
  if(partes GREATER 3)
    list(GET passo 3 tabela)
  endif()
  list(APPEND consultas -q
    "INSERT INTO `${tabela}` (`Action`, `Condition`, `Sequence`) VALUES ('${acao}', '${condicao}', ${numero})")
endforeach()
execute_process(COMMAND ${parado} msibuild ${SAIDA} ${consultas} COMMAND_ERROR_IS_FATAL ANY)

# The summary: the package code, and the language Portuguese (Brazil), which wixl writes
# as 1033.
execute_process(
  COMMAND ${parado} msibuild ${SAIDA} -s "trocaletra ${VERSAO}" "The trocaletra developers" "x64;1046"
          "{${codigo_pacote}}"
  COMMAND_ERROR_IS_FATAL ANY)

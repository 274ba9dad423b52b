# Makes the web page, one HTML file that needs nothing else, and the site, the same page
# with what a phone needs to install it, in script mode:
#   cmake -DMODELO=pagina.html -DESTILO=estilo.css -DPAGINA=pagina.js -DTRABALHADOR=trabalhador.js
#         -DMODULO=trocaletra_web.js -DWASM=trocaletra_web.wasm -DVERSAO=VERSION
#         -DSAIDA=trocaletra.html -DSITE=site -DMANIFESTO=manifest.webmanifest
#         -DSERVICO=servico.js -DSVG=trocaletra.svg -P monta.cmake
# The site is index.html, its manifest, its service worker and its icons, which
# rsvg-convert (librsvg2-bin) draws from the project's drawing; nothing in it carries a
# date, so that two builds give the same bytes.
# The style and the page's script go inline, allowed by their hashes in the page's
# Content-Security-Policy, which allows nothing else: no request of any kind. The
# worker's code (emscripten's module and trabalhador.js) and the WebAssembly (as base64)
# go in blocks that are no scripts, which the page hands to the worker it makes.
cmake_minimum_required(VERSION 3.25)

# Base64 of the bytes whose hexadecimal digits are `hex`.
function(base64_de hex saida)
  set(alfabeto "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" n)
  set(texto "")
  set(i 0)
  while(i LESS n)
    set(grupo "")
    set(bytes 0)
    foreach(k 0 2 4)
      math(EXPR j "${i} + ${k}")
      if(j LESS n)
        string(SUBSTRING "${hex}" ${j} 2 par)
        string(APPEND grupo "${par}")
        math(EXPR bytes "${bytes} + 1")
      else()
        string(APPEND grupo "00")
      endif()
    endforeach()
    math(EXPR valor "0x${grupo}")
    foreach(k 18 12 6 0)
      math(EXPR indice "(${valor} >> ${k}) & 63")
      string(SUBSTRING "${alfabeto}" ${indice} 1 letra)
      string(APPEND texto "${letra}")
    endforeach()
    if(bytes EQUAL 1)
      string(REGEX REPLACE "..$" "==" texto "${texto}")
    elseif(bytes EQUAL 2)
      string(REGEX REPLACE ".$" "=" texto "${texto}")
    endif()
    math(EXPR i "${i} + 6")
  endwhile()
  set(${saida} "${texto}" PARENT_SCOPE)
endfunction()

# The CSP source that allows exactly the inline text `texto`: its SHA-256, in base64.
function(hash_csp texto saida)
  string(SHA256 resumo "${texto}")
  base64_de("${resumo}" b64)
  set(${saida} "'sha256-${b64}'" PARENT_SCOPE)
endfunction()

# Text that goes inside a <script> element must not end it early.
function(sem_fim_de_script texto de)
  string(TOLOWER "${texto}" minusculo)
  if(minusculo MATCHES "</script")
    message(FATAL_ERROR "${de} holds </script, which would end its block in the page")
  endif()
endfunction()

file(READ ${MODELO} html)
file(READ ${ESTILO} estilo)
file(READ ${PAGINA} pagina)
file(READ ${MODULO} modulo)
file(READ ${TRABALHADOR} trabalhador)
execute_process(COMMAND base64 -w0 ${WASM} OUTPUT_VARIABLE wasm COMMAND_ERROR_IS_FATAL ANY)
sem_fim_de_script("${pagina}" ${PAGINA})
sem_fim_de_script("${modulo}${trabalhador}" "the worker's code")

hash_csp("${estilo}" hash_estilo)
hash_csp("${pagina}" hash_pagina)
set(csp "default-src 'none'; script-src ${hash_pagina} 'wasm-unsafe-eval'; worker-src blob:; style-src ${hash_estilo}; img-src data:; base-uri 'none'; form-action 'none'")
# The site asks for its own manifest, icons and service worker, and nothing else.
set(csp_site "default-src 'none'; script-src ${hash_pagina} 'wasm-unsafe-eval'; worker-src blob: 'self'; style-src ${hash_estilo}; img-src data: 'self'; manifest-src 'self'; base-uri 'none'; form-action 'none'")

# Placed by hand, not by configure_file: the code holds @ and ${} of its own.
string(REPLACE "@VERSAO@" "${VERSAO}" html "${html}")
string(REPLACE "@ESTILO@" "${estilo}" html "${html}")
string(REPLACE "@TRABALHADOR@" "${modulo}\n${trabalhador}" html "${html}")
string(REPLACE "@WASM@" "${wasm}" html "${html}")
string(REPLACE "@PAGINA@" "${pagina}" html "${html}")

function(grava caminho texto)
  file(WRITE ${caminho}.tmp "${texto}")
  file(RENAME ${caminho}.tmp ${caminho})
endfunction()

string(REPLACE "@CSP@" "${csp}" uma "${html}")
string(REPLACE "@SITE@" "" uma "${uma}")
grava(${SAIDA} "${uma}")

if(SITE)
  string(REPLACE "@CSP@" "${csp_site}" indice "${html}")
  string(REPLACE "@SITE@" "<link rel=\"manifest\" href=\"manifest.webmanifest\">\n<link rel=\"icon\" href=\"icone-192.png\" type=\"image/png\">\n<link rel=\"apple-touch-icon\" href=\"icone-192.png\">\n" indice "${indice}")
  file(MAKE_DIRECTORY ${SITE})
  grava(${SITE}/index.html "${indice}")
  file(READ ${MANIFESTO} manifesto)
  grava(${SITE}/manifest.webmanifest "${manifesto}")
  # A new page is a new name for what the service worker keeps: the phone takes it at
  # the next visit with network, and keeps the old one until then.
  string(SHA256 resumo "${indice}${manifesto}")
  string(SUBSTRING "${resumo}" 0 16 resumo)
  file(READ ${SERVICO} servico)
  string(REPLACE "@RESUMO@" "${resumo}" servico "${servico}")
  grava(${SITE}/servico.js "${servico}")
  find_program(RSVG_CONVERT rsvg-convert REQUIRED)
  foreach(lado 192 512)
    execute_process(COMMAND ${RSVG_CONVERT} -w ${lado} -h ${lado} -o ${SITE}/icone-${lado}.png ${SVG}
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  # A maskable icon is cut to any shape inside its middle four fifths: the drawing goes
  # there, on its own colour.
  execute_process(COMMAND ${RSVG_CONVERT} -w 360 -h 360 --page-width 512 --page-height 512 --left 76 --top 76
                          -b "#1b5e7a" -o ${SITE}/icone-mascara.png ${SVG} COMMAND_ERROR_IS_FATAL ANY)
endif()

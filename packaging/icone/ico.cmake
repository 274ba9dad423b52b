# Makes the Windows icon from the project's drawing, in script mode:
#   cmake -DSVG=trocaletra.svg -DSAIDA=trocaletra.ico -P ico.cmake
# rsvg-convert (librsvg2-bin) draws it at the sizes Windows shows, icotool (icoutils)
# gathers them, the largest kept as PNG. Neither writes a date: two builds give the same
# bytes.
cmake_minimum_required(VERSION 3.25)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)
get_filename_component(pasta ${SAIDA} DIRECTORY)
set(palco ${pasta}/icone)
file(REMOVE_RECURSE ${palco})
file(MAKE_DIRECTORY ${palco})
set(imagens)
foreach(lado 16 24 32 48 64)
  execute_process(COMMAND ${RSVG_CONVERT} -w ${lado} -h ${lado} -o ${palco}/${lado}.png ${SVG} COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND imagens ${palco}/${lado}.png)
endforeach()
execute_process(COMMAND ${RSVG_CONVERT} -w 256 -h 256 -o ${palco}/256.png ${SVG} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${ICOTOOL} -c -o ${SAIDA}.tmp ${imagens} --raw=${palco}/256.png COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${SAIDA}.tmp ${SAIDA})

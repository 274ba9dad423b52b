# fish completion for trocaletra: a command word first, then the two files, then nothing.

# The words of the command line so far, the program's name included.
function __trocaletra_palavras
    count (commandline -opc)
end

complete -c trocaletra -f
complete -c trocaletra -n 'test (__trocaletra_palavras) -eq 1' -a 'CIFRA' -d 'cifra um texto claro'
complete -c trocaletra -n 'test (__trocaletra_palavras) -eq 1' -a 'DECIFRA' -d 'decifra um texto cifrado'
complete -c trocaletra -n 'test (__trocaletra_palavras) -ge 2; and test (__trocaletra_palavras) -le 3' -F

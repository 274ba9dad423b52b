#!/bin/zsh -f
# completa.zsh FOLDER LINE: the words that zsh's completion system, with FOLDER first in
# its fpath, offers when Tab is pressed after LINE; one a line, sorted.
zmodload zsh/zpty
registro=$(mktemp)

# Reads the session's output until a line holds the sum that `print $((N+N))` prints,
# which its echo does not.
espera() {
    local linha
    for _ in {1..100}; do
        while zpty -r -t z linha; do [[ $linha == *$1* ]] && return 0; done
        sleep 0.1
    done
    return 1
}

zpty z zsh -f -i
zpty -w z "PS1='> '; fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z "compadd() { local -a m; builtin compadd -O m \"\$@\"; print -rl -- \$m >>${(q)registro}; builtin compadd \"\$@\"; }"
zpty -w z 'print $((20+20))pronto'
espera 40pronto || exit 2
zpty -w -n z "$2"$'\t'
zpty -w z $'\C-u print $((21+21))fim'
espera 42fim || exit 2
zpty -d z
sort -u $registro
rm -f $registro

# fish completion for keyedsum.
#
# Options count only in front of the key, and the word after "--" is the
# key whatever it looks like.  With --key-file=FILE there is no key operand:
# every operand is a file (or, with --check, a list).  The key itself is
# never completed.

# What the current word can be, from the words before it: "options-or-key",
# "options-or-files" (a key file gave the key), "key", "files" or "done"
# (after --help or --version nothing is read).
function __keyedsum_scan
    set -l words (commandline -opc)
    set -e words[1]
    set -l key_file no
    set -l n (count $words)
    for i in (seq $n)
        switch $words[$i]
            case --help --version
                echo done
                return
            case '--key-file=*'
                set key_file yes
            case '--jobs=*' --binary --check --tag --zero --keep-going --progress \
                --ignore-missing --quiet --status --strict --warn
            case --
                if test $key_file = yes -o $i -lt $n
                    echo files
                else
                    echo key
                end
                return
            case '*'
                echo files
                return
        end
    end
    echo options-or-$key_file
end

function __keyedsum_options
    string match -q 'options-*' (__keyedsum_scan)
end

function __keyedsum_files
    string match -qr '^(files|options-or-yes)$' (__keyedsum_scan)
end

# Whether the current word is --NAME= and its value (with an empty NAME:
# whether it begins with a hyphen).
function __keyedsum_value
    if test -z "$argv[1]"
        string match -q -- '-*' (commandline -ct)
    else
        string match -q -- "--$argv[1]=*" (commandline -ct)
    end
end

complete -c keyedsum -f
complete -c keyedsum -n __keyedsum_files -F
complete -c keyedsum -n __keyedsum_options -l help -d 'display the help and exit'
complete -c keyedsum -n __keyedsum_options -l version -d 'output version information and exit'
complete -c keyedsum -n __keyedsum_options -l binary -d 'write each digest as its raw 32 bytes'
complete -c keyedsum -n __keyedsum_options -l check -d 'verify the files that checksum lists name'
# keyedsum takes --key-file=FILE and --jobs=N with the "=" only: the names
# are offered with it, and the values once it is typed.
complete -c keyedsum -n '__keyedsum_options; and __keyedsum_value ""' -a --key-file= -d 'take the key from the bytes of a file'
complete -c keyedsum -n '__keyedsum_options; and __keyedsum_value key-file' -l key-file -r -F
complete -c keyedsum -n __keyedsum_options -l tag -d 'write BSD-style lines'
complete -c keyedsum -n __keyedsum_options -l zero -d 'end each line with a zero byte'
complete -c keyedsum -n __keyedsum_options -l keep-going -d 'go on after a file that cannot be read'
complete -c keyedsum -n '__keyedsum_options; and __keyedsum_value ""' -a --jobs= \
    -d 'hash up to N files at once (0: one per processor)'
complete -c keyedsum -n '__keyedsum_options; and __keyedsum_value jobs' -l jobs -x \
    -a '0 (getconf _NPROCESSORS_ONLN)'
complete -c keyedsum -n __keyedsum_options -l progress -d 'show progress on a terminal'
complete -c keyedsum -n __keyedsum_options -l ignore-missing -d 'with --check: pass over missing files'
complete -c keyedsum -n __keyedsum_options -l quiet -d 'with --check: print no OK lines'
complete -c keyedsum -n __keyedsum_options -l status -d 'with --check: print nothing'
complete -c keyedsum -n __keyedsum_options -l strict -d 'with --check: fail on improper lines'
complete -c keyedsum -n __keyedsum_options -l warn -d 'with --check: warn about improper lines'

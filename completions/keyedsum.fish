# fish completion for keyedsum
#
# The command line is: options, the key, then file names (or, with --check,
# list names).  Options count only in front of the key, and the word after
# "--" is the key whatever it looks like.  With --key-file=FILE (or
# --key-file FILE) there is no key operand: every operand is a file.  The
# key itself is never completed.

# Where the word being completed stands: options, key-file-value or
# jobs-value (the next word after the option), key, files or done.
function __keyedsum_position
    set -l position options
    set -l key_file 0
    for word in (commandline -opc)[2..-1]
        switch $position
            case '*-value'
                set position options # the word was the value
            case options
                switch $word
                    case --version --help
                        echo done # the program stops there
                        return
                    case --binary --check -c --tag --zero --keep-going --progress --ignore-missing \
                        --quiet --status --strict --warn '--jobs=*'
                    case --jobs
                        set position jobs-value
                    case --key-file
                        set key_file 1
                        set position key-file-value
                    case '--key-file=*'
                        set key_file 1
                    case --
                        set position key
                        test $key_file = 1; and set position files
                    case '*'
                        set position files # that word was the key, or a file
                end
            case key
                set position files
        end
    end
    if test $position = options; and test $key_file = 1
        echo options-or-files
        return
    end
    echo $position
end

function __keyedsum_at -a wanted
    string match -q -- "$wanted" (__keyedsum_position)
end

complete -c keyedsum -f
complete -c keyedsum -n '__keyedsum_at "options*"' -l binary -d 'Write each digest as its raw 32 bytes'
complete -c keyedsum -n '__keyedsum_at "options*"' -s c -l check -d 'Read checksum lists and verify the files they name'
complete -c keyedsum -n '__keyedsum_at "options*"' -l key-file -r -F -d 'Take the key from the bytes of a file'
complete -c keyedsum -n '__keyedsum_at "options*"' -l tag -d 'Write BSD-style lines'
complete -c keyedsum -n '__keyedsum_at "options*"' -l zero -d 'End each line with a zero byte'
complete -c keyedsum -n '__keyedsum_at "options*"' -l keep-going -d 'Go on after a file that cannot be read'
complete -c keyedsum -n '__keyedsum_at "options*"' -l jobs -x -a '0 (getconf _NPROCESSORS_ONLN)' \
    -d 'Hash up to N files at once (0: one per processor)'
complete -c keyedsum -n '__keyedsum_at "options*"' -l progress -d 'Show progress on a terminal'
complete -c keyedsum -n '__keyedsum_at "options*"' -l ignore-missing -d 'With --check, pass over missing files'
complete -c keyedsum -n '__keyedsum_at "options*"' -l quiet -d 'With --check, no OK lines'
complete -c keyedsum -n '__keyedsum_at "options*"' -l status -d 'With --check, nothing on standard output'
complete -c keyedsum -n '__keyedsum_at "options*"' -l strict -d 'With --check, a bad line fails the run'
complete -c keyedsum -n '__keyedsum_at "options*"' -l warn -d 'With --check, warn about bad lines'
complete -c keyedsum -n '__keyedsum_at "options*"' -l help -d 'Print a summary of the options and exit'
complete -c keyedsum -n '__keyedsum_at "options*"' -l version -d 'Print the version and exit'
complete -c keyedsum -n '__keyedsum_at files; or __keyedsum_at options-or-files' -F
complete -c keyedsum -n '__keyedsum_at key-file-value' -F
complete -c keyedsum -n '__keyedsum_at jobs-value' -f -a '0 (getconf _NPROCESSORS_ONLN)'

# fish completion for keyedsum
#
# The command line is: options, the key, then file names.  Options count only
# in front of the key, and the word after "--" is the key whatever it looks
# like.  The key itself is never completed.

# Where the word being completed stands: options, key, files or done.
function __keyedsum_position
    set -l position options
    for word in (commandline -opc)[2..-1]
        switch $position
            case options
                switch $word
                    case --version
                        echo done # the program stops there
                        return
                    case --binary
                    case --
                        set position key
                    case '*'
                        set position files
                end
            case key
                set position files
        end
    end
    echo $position
end

complete -c keyedsum -f
complete -c keyedsum -n 'test (__keyedsum_position) = options' -l binary -d 'Write the raw 32 bytes of each digest'
complete -c keyedsum -n 'test (__keyedsum_position) = options' -l version -d 'Print the version and exit'
complete -c keyedsum -n 'test (__keyedsum_position) = files' -F

# fish completion for parenscan
#
# Options count only while every earlier word is one; "--" or the first file
# name ends them, and everything after that is a file name.  --skip and
# --length may take their value as the next word.

# Where the word being completed stands: options, value (of --skip or
# --length), files or done.
function __parenscan_position
    set -l position options
    for word in (commandline -opc)[2..-1]
        if test $position = value
            set position options
            continue
        end
        switch $word
            case --version --help
                echo done # the program stops there
                return
            case --skip --length
                set position value
            case --
                echo files
                return
            case '--*'
            case '*'
                echo files
                return
        end
    end
    echo $position
end

complete -c parenscan -f
complete -c parenscan -n 'test (__parenscan_position) = options' -l decimal -d 'Print the offsets in decimal'
complete -c parenscan -n 'test (__parenscan_position) = options' -l assume-hex -d 'Read the input as a hex dump'
complete -c parenscan -n 'test (__parenscan_position) = options' -l transport -d 'Decode the transport blocks ({base64})'
complete -c parenscan -n 'test (__parenscan_position) = options' -l verbose -d 'Also mark the structural events'
complete -c parenscan -n 'test (__parenscan_position) = options' -l advanced -d 'Do not mark the structural events'
complete -c parenscan -n 'test (__parenscan_position) = options' -l strict -d 'Also check the structure; status 2 for syntax errors'
complete -c parenscan -n 'test (__parenscan_position) = options' -l check -d 'Only a line for each syntax error, no dump'
complete -c parenscan -n 'test (__parenscan_position) = options' -l skip -x -d 'Show the dump from this offset on'
complete -c parenscan -n 'test (__parenscan_position) = options' -l length -x -d 'Show at most this many bytes'
complete -c parenscan -n 'test (__parenscan_position) = options' -l color -f -a 'auto always never' -d 'Colour the dump'
complete -c parenscan -n 'test (__parenscan_position) = options' -l version -d 'Print the version and exit'
complete -c parenscan -n 'test (__parenscan_position) = options' -l help -d 'Print a summary of the options and exit'
# Files where files go, but not as the value of --color=.
complete -c parenscan -n 'not string match -q -- "--color=*" (commandline -ct); and string match -q -r "options|files" (__parenscan_position)' -F

# fish completion for parenscan
#
# Options count only while every earlier word is one; "--" or the first file
# name ends them, and everything after that is a file name.

# Where the word being completed stands: options, files or done.
function __parenscan_position
    for word in (commandline -opc)[2..-1]
        switch $word
            case --version --help
                echo done # the program stops there
                return
            case --
                echo files
                return
            case '--*'
            case '*'
                echo files
                return
        end
    end
    echo options
end

complete -c parenscan -f
complete -c parenscan -n 'test (__parenscan_position) = options' -l decimal -d 'Print the offsets in decimal'
complete -c parenscan -n 'test (__parenscan_position) = options' -l assume-hex -d 'Read the input as a hex dump'
complete -c parenscan -n 'test (__parenscan_position) = options' -l verbose -d 'Also mark the structural events'
complete -c parenscan -n 'test (__parenscan_position) = options' -l advanced -d 'Do not mark the structural events'
complete -c parenscan -n 'test (__parenscan_position) = options' -l version -d 'Print the version and exit'
complete -c parenscan -n 'test (__parenscan_position) = options' -l help -d 'Print a summary of the options and exit'
complete -c parenscan -n 'not test (__parenscan_position) = done' -F

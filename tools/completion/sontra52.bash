# bash completion for sontra52. Commands and options are read from the
# program's own --help texts, so they follow whatever the installed command
# offers; values are completed where a list exists (print modes, packs,
# paper names, methods, intents, ICC profiles).

_sontra52_options() {
    # Every --option and -o named in a command's help.
    "$1" "$2" --help 2>/dev/null | grep -oE -- '(^|[^a-zA-Z0-9-])--?[a-zA-Z][a-zA-Z0-9-]*' | sed 's/^[^-]//' | sort -u
}

_sontra52() {
    local program=${COMP_WORDS[0]}
    local current=${COMP_WORDS[COMP_CWORD]}
    local previous=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    if [ "$COMP_CWORD" -eq 1 ]; then
        local commands
        commands=$("$program" --help 2>/dev/null | awk '/^commands:/ { on = 1; next } on && NF == 0 { on = 0 } on { print $1 }')
        mapfile -t COMPREPLY < <(compgen -W "$commands --help --version" -- "$current")
        return
    fi
    local command=${COMP_WORDS[1]}
    case $previous in
        --pack)
            mapfile -t COMPREPLY < <(compgen -W "@default" -- "$current"; compgen -f -X '!*.pack' -- "$current")
            return ;;
        --mode)
            mapfile -t COMPREPLY < <(compgen -W "$("$program" modes 2>/dev/null | awk 'NR > 1 { print $1 }')" -- "$current")
            return ;;
        --method)
            mapfile -t COMPREPLY < <(compgen -W "dither diffusion two-level" -- "$current")
            return ;;
        --inks)
            mapfile -t COMPREPLY < <(compgen -W "1 4 6" -- "$current")
            return ;;
        --page)
            # The paper names print lists when it is given one it does not know.
            local papers
            papers=$("$program" print --page '?' 2>&1 | sed -n 's/.*for --page (\(.*\), a PWG name.*/\1/p' | tr -d ,)
            mapfile -t COMPREPLY < <(compgen -W "$papers" -- "$current")
            return ;;
        --intent)
            mapfile -t COMPREPLY < <(compgen -W "perceptual relative saturation absolute" -- "$current")
            return ;;
        --icc | --input-profile | --proof-profile)
            mapfile -t COMPREPLY < <(compgen -f -X '!*.ic[cm]' -- "$current")
            return ;;
        -o | --output)
            mapfile -t COMPREPLY < <(compgen -f -- "$current")
            return ;;
    esac
    if [ "$command" = pack ] && [ "$COMP_CWORD" -eq 2 ]; then
        mapfile -t COMPREPLY < <(compgen -W "list show extract add check" -- "$current")
        return
    fi
    if [[ $current == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_sontra52_options "$program" "$command")" -- "$current")
        return
    fi
    if [ "$command" = pack ] && [ "$COMP_CWORD" -eq 3 ]; then
        mapfile -t COMPREPLY < <(compgen -W "@default" -- "$current"; compgen -f -- "$current")
        return
    fi
    mapfile -t COMPREPLY < <(compgen -f -- "$current")
}

complete -o filenames -F _sontra52 sontra52

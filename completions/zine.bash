# bash completion for zine: its commands, each command's options and the values some take,
# files for a source or an output and folders for an issue.
_zine() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local command="" form="" word k args=0
  for ((k = 1; k < COMP_CWORD; k++)); do
    word=${COMP_WORDS[k]}
    [[ $word == -* ]] && continue
    case ${COMP_WORDS[k - 1]} in
      -o | --output | --reader | --keys | --page | --format | --scale) continue ;;
      -C | --context | -A | --after-context | -B | --before-context | -j | --threads) continue ;;
      --color) continue ;;
    esac
    if [[ -z $command ]]; then
      command=$word
    elif [[ $command == search ]]; then
      args=$((args + 1))
    elif [[ $command == export && -z $form ]]; then
      form=$word
    fi
  done

  local options="-h --help" values="" kind=folders
  case $prev in
    -o | --output) kind=files ;;
    --reader) kind=folders ;;
    --format) values="png ans ansi txt" ;;
    --scale) values="1 2 3 4 5 6 7 8" ;;
    --page | -C | --context | -A | --after-context | -B | --before-context) return 0 ;;
    -j | --threads) return 0 ;;
    --color) values="auto always never" ;;
    --keys)
      values="Enter Esc Space BSpace Tab Up Down Left Right Home End PgUp PgDn Insert Delete"
      values+=" F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12"
      ;;
  esac
  if [[ -z $values && $prev != -o && $prev != --output && $prev != --reader ]]; then
    case $command in
      "")
        options+=" -V --version"
        values="new build preview check unpack search shelf export shot"
        ;;
      build)
        options+=" --force --strict -o --output"
        kind=files
        ;;
      new) kind=files ;;
      preview)
        options+=" -p --page"
        kind=files
        ;;
      check | shelf) options+=" --json" ;;
      search)
        options+=" -i --ignore-case --exact -w --word-regexp -c --count -l --files-with-matches"
        options+=" --json -C --context -A --after-context -B --before-context --color -j --threads"
        ((args == 0)) && kind=""  # the pattern
        ;;
      unpack) options+=" -o --output" ;;
      export)
        case $form in
          "") values="text html web" kind="" ;;
          text) options+=" -o --output" ;;
          web) options+=" --force --reader --url" ;;
        esac
        ;;
      shot)
        options+=" -o --output --keys --page --contents --help-panel --opening --fatal-message --format --scale"
        options+=" --mono"
        ;;
    esac
  fi

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
  elif [[ -n $values ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$values" -- "$cur")
  elif [[ $kind == files ]]; then
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  elif [[ $kind == folders ]]; then
    mapfile -t COMPREPLY < <(compgen -d -- "$cur")
  fi
}
complete -o filenames -F _zine zine

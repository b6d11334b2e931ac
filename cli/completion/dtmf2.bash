# bash completion for dtmf2
_dtmf2() {
    local cur prev command i
    cur="${COMP_WORDS[COMP_CWORD]}"
    prev="${COMP_WORDS[COMP_CWORD - 1]}"
    command=""
    for ((i = 1; i < COMP_CWORD; i++)); do
        case "${COMP_WORDS[i]}" in
            decode | generate | redact | help) command="${COMP_WORDS[i]}"; break ;;
        esac
    done

    case "$command" in
        "")
            COMPREPLY=($(compgen -W "decode generate redact help --help -h --version -V" -- "$cur"))
            ;;
        help)
            COMPREPLY=($(compgen -W "decode generate redact" -- "$cur"))
            ;;
        decode)
            case "$prev" in
                --format) COMPREPLY=($(compgen -W "text json csv" -- "$cur")); return ;;
                --quality) COMPREPLY=($(compgen -W "1 2 3 4" -- "$cur")); return ;;
                --encoding) COMPREPLY=($(compgen -W "s16 s24 s32 u8 f32 alaw ulaw" -- "$cur")); return ;;
                --endian) COMPREPLY=($(compgen -W "little big" -- "$cur")); return ;;
                --files-from) COMPREPLY=($(compgen -f -- "$cur")); return ;;
                --channels) COMPREPLY=($(compgen -W "1 2" -- "$cur")); return ;;
                --threshold | --block | --channel | --rate | -j | --jobs | --rtp-port | --rtp-payload) return ;;
                --max-gain | --merge-gap | --min-duration | --max-twist | --max-offset | --min-share) return ;;
            esac
            if [[ "$cur" == -* ]]; then
                COMPREPLY=($(compgen -W "--literal --quality --threshold --block --format --events -r --recursive --files-from -0 --null --channel --mix --rate --channels --encoding --endian -j --jobs --max-gain --merge-gap --min-duration --max-twist --max-offset --min-share --rtp-port --rtp-payload -h --help" -- "$cur"))
            else
                COMPREPLY=($(compgen -f -- "$cur"))
            fi
            ;;
        generate)
            case "$prev" in
                -o | --output) COMPREPLY=($(compgen -f -- "$cur")); return ;;
                --encoding) COMPREPLY=($(compgen -W "pcm8 pcm16 pcm24 pcm32 float" -- "$cur")); return ;;
                --rate | --channels | --tone | --pause | --level | --twist | --offset | --snr | --seed) return ;;
            esac
            if [[ "$cur" == -* ]]; then
                COMPREPLY=($(compgen -W "-o --output --rate --channels --tone --pause --level --twist --offset --snr --seed --encoding -h --help" -- "$cur"))
            fi
            ;;
        redact)
            case "$prev" in
                -o | --output) COMPREPLY=($(compgen -f -- "$cur")); return ;;
                --fill) COMPREPLY=($(compgen -W "silence noise tone" -- "$cur")); return ;;
                --rtp-events) COMPREPLY=($(compgen -W "blank drop" -- "$cur")); return ;;
                --format) COMPREPLY=($(compgen -W "text json csv" -- "$cur")); return ;;
                --channels) COMPREPLY=($(compgen -W "1 2" -- "$cur")); return ;;
                --suffix | --margin | --rate | -j | --jobs | --min-duration | --max-twist | --max-offset | --min-share) return ;;
            esac
            if [[ "$cur" == -* ]]; then
                COMPREPLY=($(compgen -W "-o --output --suffix --in-place --force --dry-run --verify --fill --margin --format --show-keys --all-channels --min-duration --max-twist --max-offset --min-share --rate --channels -j --jobs --rtp-events -h --help" -- "$cur"))
            else
                COMPREPLY=($(compgen -f -- "$cur"))
            fi
            ;;
    esac
}
complete -o filenames -F _dtmf2 dtmf2

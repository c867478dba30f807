# hide_programs FOLDER PROGRAM...: makes FOLDER a stand-in for PATH, a link
# to every program on PATH but these, so that a test can run as if they were
# not installed. The first of a name on PATH is the one linked, as PATH finds it.
hide_programs() {
    local folder=$1 dir program
    shift
    mkdir "$folder"
    IFS=: read -ra dirs <<<"$PATH"
    for dir in "${dirs[@]}"; do
        [[ -d $dir ]] || continue
        for program in "$dir"/*; do
            [[ -x $program && ! -e $folder/${program##*/} ]] && ln -s "$program" "$folder/"
        done
    done
    for program in "$@"; do
        rm -f "$folder/$program"
    done
}

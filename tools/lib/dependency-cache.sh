# The dependency cache: libraries that Debian ships without a mingw build are
# built here for the target, from Debian's own sources, once per version.
# Sourced by tools/setup after common.sh.
#
# Each recipe in tools/deps/ is a bash file that sets
#   DEP_NAME       folder name in the cache
#   DEP_CMAKE_VAR  CMake variable that receives the built prefix
#   DEP_ORIGIN     "source-package:<name>"  sources fetched with apt-get source
#                  "installed:<deb>[ <deb>...]"  sources or files that these
#                                   installed Debian packages put on disk
# and defines dep_build SOURCE_DIR PREFIX, which builds into PREFIX.
# An entry is keyed by the Debian version and by a hash of the recipe and the
# cross compiler, so a changed recipe or compiler builds afresh and a second
# run with nothing changed does nothing. Entries of other recipe versions stay
# beside it, so checkouts of different versions never rebuild each other's.
#
# Every entry records where it came from in debian-origin/: the file packages
# ("source NAME VERSION" or "binary NAME VERSION", one a line) and NAME.copyright,
# Debian's copyright file of that very version, for the notices shipped with
# the programs (tools/lib/third_party_notices.py).

ZELK_APT_STATE="$ZELK_DEPS_CACHE/apt"
ZELK_DEBIAN_KEYRING=/usr/share/keyrings/debian-archive-keyring.gpg

# apt with a private deb-src list and private state: the system's apt
# configuration and package lists are never touched. The list is made from
# the machine's own apt configuration (zelk_debian_source_list), so it
# follows whatever mirror the machine uses.
zelk_private_apt() {
    local tool=$1
    shift
    "$tool" \
        -o Dir::Etc::SourceList=/dev/null \
        -o Dir::Etc::SourceParts="$ZELK_APT_STATE/sources.list.d" \
        -o Dir::State::Lists="$ZELK_APT_STATE/lists" \
        -o Dir::Cache="$ZELK_APT_STATE/cache" \
        -o APT::Sandbox::User=root \
        "$@"
}

# The private source list, in deb822 form: a deb-src entry for each of the
# machine's deb entries (its sources.list and sources.list.d, one-line and
# deb822 alike, as apt itself reads them: disabled files and entries left
# out) whose repository is Debian's own, that is whose Release file, as the
# machine last read it, says "Origin: Debian". Backports ("Debian
# Backports"), which apt never takes unless asked, and other vendors'
# repositories are left out: a dependency is built from the sources of the
# Debian packages this machine installs from. Each entry is checked with
# Debian's archive keyring.
zelk_debian_source_list() {
    apt-get indextargets --format '$(TARGET_OF)|$(ORIGIN)|$(REPO_URI)|$(RELEASE)|$(COMPONENT)' 2>/dev/null |
        awk -F'|' -v keyring="$ZELK_DEBIAN_KEYRING" '
            $1 == "deb" && $2 == "Debian" && $5 != "" {
                entry = $3 "|" $4
                if (!(entry in components)) { order[++entries] = entry; components[entry] = "" }
                if (index(" " components[entry] " ", " " $5 " ") == 0)
                    components[entry] = components[entry] (components[entry] == "" ? "" : " ") $5
            }
            END {
                for (i = 1; i <= entries; i++) {
                    split(order[i], part, "|")
                    if (i > 1) print ""
                    print "Types: deb-src"
                    print "URIs: " part[1]
                    print "Suites: " part[2]
                    print "Components: " components[order[i]]
                    print "Signed-By: " keyring
                }
                exit entries == 0
            }' ||
        zelk_die "this machine's apt configuration names no Debian repository whose index apt has read (apt-get update reads it); the dependency cache fetches Debian's source packages from the machine's own Debian mirror"
}

# Whether the private index was read, whole, from this list.
zelk_private_index_is_of() {
    [ -f "$ZELK_APT_STATE/updated" ] && [ "$(cat "$ZELK_APT_STATE/sources.list.d/zelk.sources" 2>/dev/null)" = "$1" ]
}

# Reads the source index of the private list; again only when the list
# changed (another mirror, another suite), never for the same list twice.
zelk_private_apt_update() {
    local list
    list=$(zelk_debian_source_list)
    local current="$ZELK_APT_STATE/sources.list.d/zelk.sources"
    zelk_private_index_is_of "$list" && return 0
    mkdir -p "$ZELK_APT_STATE"
    exec 8>"$ZELK_APT_STATE/.lock"
    flock 8
    # Asked again under the lock: another run may have read it meanwhile.
    zelk_private_index_is_of "$list" && return 0
    mkdir -p "$ZELK_APT_STATE/sources.list.d" "$ZELK_APT_STATE/lists/partial" \
        "$ZELK_APT_STATE/cache/archives/partial"
    rm -f "$ZELK_APT_STATE/updated"
    printf '%s\n' "$list" >"$current"
    zelk_log "reading Debian's source index (private list under $ZELK_APT_STATE, from this machine's Debian mirror)"
    zelk_private_apt apt-get -q update >&2 || zelk_die "apt-get update with the private source list failed"
    touch "$ZELK_APT_STATE/updated"
}

# Newest first: every version of a source package that the private index knows.
zelk_source_versions() {
    zelk_private_apt apt-cache showsrc "$1" 2>/dev/null |
        awk -v want="$1" '$1 == "Package:" { p = $2 } $1 == "Version:" && p == want { print $2 }' |
        sort -u | sort -rV
}

# Downloads and unpacks the newest version of a source package that the
# mirror can actually serve into DEST; prints that version.
zelk_fetch_source_package() {
    local package=$1 dest=$2 version
    zelk_private_apt_update
    for version in $(zelk_source_versions "$package"); do
        rm -rf "$dest" && mkdir -p "$dest"
        if (cd "$dest" && zelk_private_apt apt-get -q -y source "$package=$version" >&2); then
            echo "$version"
            return 0
        fi
        zelk_log "source of $package $version is not served; trying an older one"
    done
    zelk_die "no version of the source package $package could be fetched"
}

zelk_installed_versions() {
    local package out=""
    for package in "$@"; do
        out+="$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null)" || zelk_die "Debian package $package is not installed"
        out+="_"
    done
    echo "${out%_}"
}

zelk_recipe_hash() {
    local recipe=$1
    {
        cat "$recipe" "$ZELK_ROOT/tools/lib/dependency-cache.sh" "$ZELK_ROOT/cmake/mingw-w64-x86_64.cmake"
        x86_64-w64-mingw32-g++-posix --version 2>/dev/null | head -1
    } | sha256sum | cut -c1-12
}

# The newest complete entry of a source-package recipe with this hash, if any.
zelk_complete_entry() {
    local folder=$1 hash=$2 entry
    for entry in "$folder"/*-"$hash"; do
        if [ -f "$entry/.complete" ]; then echo "${entry##*/}"; fi
    done | sort -V | tail -1
}

# Writes PREFIX/debian-origin: the Debian packages an entry was made from,
# with their versions and copyright files.
zelk_record_debian_origin() {
    local kind=$1 what=$2 version=$3 source_dir=$4 prefix=$5 package
    local origin="$prefix/debian-origin"
    mkdir -p "$origin"
    if [ "$kind" = source-package ]; then
        [ -f "$source_dir/debian/copyright" ] || zelk_die "the source package $what has no debian/copyright"
        echo "source $what $version" >"$origin/packages"
        cp "$source_dir/debian/copyright" "$origin/$what.copyright"
    else
        : >"$origin/packages"
        for package in $what; do
            [ -f "/usr/share/doc/$package/copyright" ] || zelk_die "Debian package $package has no copyright file"
            echo "binary $package $(dpkg-query -W -f='${Version}' "$package")" >>"$origin/packages"
            cp -L "/usr/share/doc/$package/copyright" "$origin/$package.copyright"
        done
    fi
}

# Builds one recipe unless its entry is complete; prints "VAR=PREFIX".
zelk_build_dependency() {
    local recipe=$1
    (
        set -euo pipefail
        DEP_NAME="" DEP_CMAKE_VAR="" DEP_ORIGIN=""
        # shellcheck disable=SC1090
        source "$recipe"
        local folder="$ZELK_DEPS_CACHE/$DEP_NAME" hash
        hash=$(zelk_recipe_hash "$recipe")
        mkdir -p "$folder"
        exec 9>"$folder/.lock"
        flock 9

        local kind=${DEP_ORIGIN%%:*} what=${DEP_ORIGIN#*:} version="" key=""
        if [ "$kind" = installed ]; then
            # shellcheck disable=SC2086
            version=$(zelk_installed_versions $what)
            key="$version-$hash"
        else
            key=$(zelk_complete_entry "$folder" "$hash")
        fi
        if [ -n "$key" ] && [ -f "$folder/$key/.complete" ]; then
            echo "$DEP_CMAKE_VAR=$folder/$key"
            exit 0
        fi

        local work="$folder/.work"
        rm -rf "$work" && mkdir -p "$work"
        local source_dir=""
        if [ "$kind" = source-package ]; then
            version=$(zelk_fetch_source_package "$what" "$work/fetch")
            key="$version-$hash"
            source_dir=$(find "$work/fetch" -mindepth 1 -maxdepth 1 -type d | head -1)
            [ -n "$source_dir" ] || zelk_die "apt-get source $what unpacked nothing"
        fi
        zelk_log "building $DEP_NAME $version for the target (cache $folder/$key)"
        local started=$SECONDS
        rm -rf "$folder/$key.partial"
        mkdir -p "$folder/$key.partial"
        # A bash of its own, so that `set -e` holds inside the recipe (it is
        # switched off in a function whose caller tests its status).
        (cd "$work" && bash -euo pipefail -c 'source "$1"; source "$2"; source "$3"; dep_build "$4" "$5"' _ \
            "$ZELK_ROOT/tools/lib/common.sh" "$ZELK_ROOT/tools/lib/dependency-cache.sh" "$recipe" \
            "$source_dir" "$folder/$key.partial") >"$work/build.log" 2>&1 ||
            { tail -40 "$work/build.log" >&2; zelk_die "building $DEP_NAME failed; the log is $work/build.log"; }
        zelk_record_debian_origin "$kind" "$what" "$version" "$source_dir" "$folder/$key.partial"
        rm -rf "${folder:?}/$key"
        mv "$folder/$key.partial" "$folder/$key"
        touch "$folder/$key/.complete"
        rm -rf "$work"
        zelk_log "built $DEP_NAME in $((SECONDS - started)) s"
        echo "$DEP_CMAKE_VAR=$folder/$key"
    )
}

# The steps every build of a library for the Windows build shares (build-libzip-mingw.sh,
# build-googletest-mingw.sh, build-gdal-mingw.sh source this): the packages and the deb-src
# entry it needs, Debian's source package unpacked, and the CMake toolchain of the cross
# compiler. `script` names the caller in its messages; `host` is the cross compiler's triplet.

host=x86_64-w64-mingw32
mingw_root="/usr/$host"

need_root() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "$script: $1 (run this script as root)" >&2
        exit 1
    fi
}

# Installs what of PACKAGES... is missing and makes SOURCE_PACKAGE known to apt-get source;
# WHAT names the sources in the message when only they are missing.
#   prepare_mingw_build SOURCE_PACKAGE WHAT PACKAGES...
prepare_mingw_build() {
    local source_package="$1" what="$2"
    shift 2
    local missing=() p
    for p in "$@"; do
        if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
            missing+=("$p")
        fi
    done
    # the machine's sources list only binary packages; the source entry takes the same mirror
    local src_list=/etc/apt/sources.list.d/quorlin-deb-src.sources refresh=no
    if ! apt-cache showsrc "$source_package" 2>/dev/null | grep -q "^Package: $source_package"; then
        need_root "no source package of $source_package is known to apt"
        if [ ! -f "$src_list" ]; then
            local uri
            uri="$(awk '/^URIs:/ { u = $2 } /^Suites:/ && / bookworm( |$)/ { if (u != "") { print u; exit } }' \
                /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)"
            uri="${uri:-http://deb.debian.org/debian}"
            cat > "$src_list" <<SOURCES
Types: deb-src
URIs: $uri
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
        fi
        refresh=yes
    fi
    if [ ${#missing[@]} -gt 0 ] || [ "$refresh" = yes ]; then
        need_root "missing: ${missing[*]:-$what}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        if [ ${#missing[@]} -gt 0 ]; then
            echo "installing: ${missing[*]}"
            apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
        fi
    fi
}

# Unpacks Debian's source package $1 into the current folder and prints its folder's path.
fetch_source() {
    apt-get source -qq "$1" >/dev/null 2>&1 || apt-get source "$1" >&2
    local src
    src="$(find . -maxdepth 1 -type d -name "$1-*" | head -n 1)"
    if [ -z "$src" ]; then
        echo "$script: apt-get source $1 unpacked nothing" >&2
        exit 1
    fi
    echo "$PWD/${src#./}"
}

# Writes the toolchain of the cross compiler to FILE; libraries are looked for below ROOTS...
# (the compiler's own root first).
#   write_mingw_toolchain FILE [ROOT...]
write_mingw_toolchain() {
    local file="$1"
    shift
    cat > "$file" <<TOOLCHAIN
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $host-gcc-posix)
set(CMAKE_CXX_COMPILER $host-g++-posix)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH $mingw_root $*)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TOOLCHAIN
}

# Installs the Debian packages the build, the tests and the program need, when missing.
HOOF_PACKAGES="build-essential cmake ninja-build ccache pkg-config qt6-base-dev qt6-base-dev-tools qt6-base-private-dev
qtkeychain-qt6-dev libgl-dev libxkbcommon-dev libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
fonts-noto-cjk xvfb xauth locales"

hoof_install_packages()
{
    local missing=""
    for p in $HOOF_PACKAGES; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
            missing="$missing $p"
        fi
    done
    if [ -n "$missing" ]; then
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
    fi
}

hoof_jobs()
{
    nproc 2>/dev/null || echo 2
}

# Sourced by the check scripts: installs the Debian packages named that are missing (as root, or
# through sudo), the same way tools/dev.sh does for the everyday ones.
ensure_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
    quiet_cluster_services "${missing[@]}"
}

# On a machine run by systemd, installing munge and slurm-wlm starts their system daemons, which
# would hold the Slurm ports and serve no one: tools/slurm-check.sh starts daemons of its own.
quiet_cluster_services() {
    [[ " $* " == *" slurm-wlm "* || " $* " == *" munge "* ]] || return 0
    [ -d /run/systemd/system ] || return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" systemctl disable --now slurmctld slurmd munge >/dev/null 2>&1 || true
}

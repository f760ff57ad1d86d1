# Sourced by the scripts that build libraries for Windows from Debian's
# source packages (scripts/build-qt-windows.sh, scripts/build-windows-libs.sh),
# with $sudo set. add_deb_src adds the deb-src entries when apt knows no
# source package yet: one per deb entry of this release, in the machine's
# deb822 sources (same archive, same suites) and in sources.list's one-line
# entries; then updates apt's lists (five tries, apt may be busy).
add_deb_src() {
    local codename list entries lines attempt
    codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
    list=/etc/apt/sources.list.d/pavix-deb-src.sources
    entries="$(for f in /etc/apt/sources.list.d/*.sources; do
        [[ $f == "$list" ]] && continue
        awk -v c="$codename" 'BEGIN { RS = ""; ORS = "\n\n" }
            /(^|\n)Types:[^\n]*deb/ && $0 ~ ("Suites:[^\n]*" c) && $0 !~ /Enabled: *no/ {
                sub(/Types:[^\n]*/, "Types: deb-src"); gsub(/(^|\n)#[^\n]*/, ""); print }' "$f"
    done)"
    lines="$(grep -hE "^deb [^#]*[ /]$codename" /etc/apt/sources.list 2>/dev/null | sed 's/^deb /deb-src /' || true)"
    [[ -n $entries ]] && echo "$entries" | "${sudo[@]}" tee "$list" >/dev/null
    [[ -n $lines ]] && echo "$lines" | "${sudo[@]}" tee /etc/apt/sources.list.d/pavix-deb-src.list >/dev/null
    for attempt in 1 2 3 4 5; do
        "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq && return 0
        echo "apt-get update failed (apt busy?); again in a minute"
        sleep 60
    done
    return 1
}

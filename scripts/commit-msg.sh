#!/usr/bin/env bash
# Git's commit-msg hook for this project: refuses a commit whose subject (its
# first line) is over 72 characters, or whose second line is not blank (the
# body starts after a blank line). Characters, not bytes: "é" is one.
#
#   scripts/commit-msg.sh --install   makes it this clone's commit-msg hook
#   scripts/commit-msg.sh FILE        checks the message in FILE (as git does)
#
# "fixup!", "squash!" and "amend!" subjects pass: they are folded into
# another commit before they land.
set -euo pipefail
if [[ ${1:-} == --install ]]; then
    hooks="$(git rev-parse --git-path hooks)"
    mkdir -p "$hooks"
    ln -sf "$(cd "$(dirname "$0")" && pwd)/commit-msg.sh" "$hooks/commit-msg"
    echo "commit-msg hook installed in $hooks"
    exit 0
fi
[[ $# -eq 1 && -r $1 ]] || {
    echo "usage: $0 --install | MESSAGE_FILE" >&2
    exit 2
}

export LC_ALL=C.UTF-8
# The message as git keeps it: without the comment lines and the blank lines
# in front.
mapfile -t lines < <(grep -v '^#' "$1" | sed '/./,$!d')
((${#lines[@]} > 0)) || exit 0
subject="${lines[0]}"
case $subject in
"fixup! "* | "squash! "* | "amend! "*) exit 0 ;;
esac
if ((${#subject} > 72)); then
    echo "commit-msg: the subject has ${#subject} characters, at most 72:" >&2
    echo "  $subject" >&2
    echo "  say what changed in fewer words; the why goes in the body, after a blank line." >&2
    exit 1
fi
if ((${#lines[@]} > 1)) && [[ -n ${lines[1]} ]]; then
    echo "commit-msg: the second line must be blank (the body starts after it):" >&2
    echo "  ${lines[1]}" >&2
    exit 1
fi

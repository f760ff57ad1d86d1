#!/usr/bin/env bash
# The commit-msg hook (scripts/commit-msg.sh) on a table of messages: the
# exit status it must give each, 0 (kept) or 1 (refused).
set -euo pipefail
hook="$(cd "$(dirname "$0")/../.." && pwd)/scripts/commit-msg.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# N times the character C (a by default).
a() {
    local s="" i
    for ((i = 0; i < $1; i++)); do s+="${2:-a}"; done
    printf '%s' "$s"
}

cases=(
    "0|$(a 72)"                                      # 72 characters: the most
    "1|$(a 73)"                                      # one more
    "0|Fenêtre : $(a 62 é)"                          # 72 characters, 135 bytes
    "1|Fenêtre : $(a 63 é)"
    "0|Store: a subject"$'\n\n'"The body, after a blank line."
    "1|Store: a subject"$'\n'"The body at once."
    "0|"$'\n'"# a comment git strips"$'\n\n'"Store: the subject after it"$'\n\n'"# $(a 80)"
    "0|fixup! $(a 80)"                               # folded in before landing
    "0|# only comments"
)
failed=0
for c in "${cases[@]}"; do
    want="${c%%|*}"
    printf '%s\n' "${c#*|}" >"$work/message"
    got=0
    "$hook" "$work/message" 2>/dev/null || got=$?
    if [[ $got != "$want" ]]; then
        echo "FAILED: exit $got, expected $want, for:"
        sed 's/^/  | /' "$work/message"
        failed=1
    fi
done
((failed == 0)) && echo "commit-msg: ${#cases[@]} messages as expected"
exit "$failed"

"""khard, Debian's address book for the console, lists every card of Pavix's
vCard export from a temporary vdir: each with its name, its numbers with
their types and its mails.
usage: khard_reads.py VCARD_TOOL"""
import os
import subprocess
import sys
import tempfile

from readers import export_sample, used, formatted_name, numbers, mails, tel_types, fail


def khard(conf, *args):
    out = subprocess.run(['khard', '-c', conf, *args], check=True, capture_output=True, text=True).stdout
    return [line.split('\t') for line in out.splitlines() if '\t' in line]


def main(tool):
    with tempfile.TemporaryDirectory() as folder:
        cards = used(export_sample(tool, folder))
        book = os.path.join(folder, 'book')
        os.mkdir(book)
        text = open(os.path.join(folder, 'Pavix.vcf'), encoding='utf-8', newline='').read()
        vcards = [v + 'END:VCARD\r\n' for v in text.split('END:VCARD\r\n') if v.strip()]
        assert len(vcards) == len(cards), (len(vcards), len(cards))
        for i, vcard in enumerate(vcards):
            with open(os.path.join(book, f'{i:04}.vcf'), 'w', encoding='utf-8', newline='') as f:
                f.write(vcard)
        conf = os.path.join(folder, 'khard.conf')
        with open(conf, 'w') as f:
            f.write(f'[addressbooks]\n[[pavix]]\npath = {book}\n[general]\ndebug = no\n'
                    'default_action = list\neditor = true\nmerge_editor = true\n'
                    '[contact table]\ndisplay = formatted_name\nshow_uids = yes\nsort = last_name\n'
                    '[vcard]\nprivate_objects = ,\npreferred_version = 3.0\nsearch_in_source_files = no\n'
                    'skip_unparsable = no\n')

        problems = []
        listed = khard(conf, 'list', '--parsable')
        if len(listed) != len(cards):
            problems.append(f'khard lists {len(listed)} contacts of {len(cards)}')
        if len({row[0] for row in listed}) != len(listed):
            problems.append('two contacts share a UID')
        want = sorted(formatted_name(c) for _, c in cards)
        got = sorted(row[1] for row in listed)
        if got != want:
            problems += [f'name listed {g!r}, exported {w!r}' for g, w in zip(got, want) if g != w][:10]

        want_phones = sorted((num, formatted_name(c), ', '.join(tel_types(c, num)))
                             for _, c in cards for num in numbers(c))
        got_phones = sorted(tuple(row) for row in khard(conf, 'phone', '--parsable'))
        if got_phones != want_phones:
            problems.append(f'numbers: khard {len(got_phones)}, exported {len(want_phones)}; first difference '
                            f'{next(((g, w) for g, w in zip(got_phones, want_phones) if g != w), None)}')
        want_mails = sorted((m, formatted_name(c)) for _, c in cards for m in mails(c))
        got_mails = sorted((row[0], row[1]) for row in khard(conf, 'email', '--parsable'))
        if got_mails != want_mails:
            problems.append(f'mails: khard {len(got_mails)}, exported {len(want_mails)}')
        fail(problems)
        print(f'khard lists all {len(cards)} cards, {len(want_phones)} numbers, {len(want_mails)} mails')


if __name__ == '__main__':
    main(sys.argv[1])

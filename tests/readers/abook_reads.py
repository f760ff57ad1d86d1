"""abook (one number per kind: phone, workphone, mobile; VOICE alone is no
kind to it) reads Pavix's vCard export of cards with a fixed number and a
mobile: a person's and a firm's cards keep both, each in its kind's field.
usage: abook_reads.py VCARD_TOOL"""
import configparser
import os
import subprocess
import sys
import tempfile

from readers import read_expected, used, numbers, tel_types, fail

FIELD_OF = {'HOME': 'phone', 'WORK': 'workphone', 'CELL': 'mobile'}


def abook_contacts(folder, path):
    out = subprocess.run(['abook', '--convert', '--informat', 'vcard', '--infile', path, '--outformat', 'abook'],
                         check=True, capture_output=True, text=True, env=dict(os.environ, HOME=folder)).stdout
    book = configparser.ConfigParser(interpolation=None, delimiters=('=',), strict=False)
    book.optionxform = str
    book.read_string(out)
    return [dict(book[s]) for s in sorted((s for s in book.sections() if s.isdigit()), key=int)]


def main(tool):
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([tool, 'telephones', folder], check=True)
        cards = used(read_expected(folder))
        got = abook_contacts(folder, os.path.join(folder, 'Pavix.vcf'))
        problems = []
        if len(got) != len(cards):
            problems.append(f'abook reads {len(got)} contacts of {len(cards)}')
        whole = kept = total = 0
        for (n, card), contact in zip(cards, got):
            want = {FIELD_OF[tel_types(card, t)[0]]: t for t in numbers(card) if tel_types(card, t)[0] in FIELD_OF}
            have = {k: v for k, v in contact.items() if k in ('phone', 'workphone', 'mobile')}
            if have != want:
                problems.append(f'card {n}: abook {have}, export {want}')
            named_or_firm = any(card[f].strip(' ') for f in ('nom', 'prenom', 'designation'))
            if named_or_firm and len(have) != len(numbers(card)):
                problems.append(f'card {n}: abook keeps {len(have)} of its {len(numbers(card))} numbers')
            total += len(numbers(card))
            kept += len(have)
            whole += len(have) == len(numbers(card))
        fail(problems)
        print(f'abook keeps {kept} of {total} numbers; {whole} of {len(cards)} cards whole '
              '(a number alone on a card, not a mobile, is VOICE only)')


if __name__ == '__main__':
    main(*sys.argv[1:])

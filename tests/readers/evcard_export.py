"""Evolution's EVCard (libebook-contacts) reads Pavix's vCard export: every
card's surname and first name, every number with its types (CELL for a French
mobile, VOICE with HOME or WORK for the others) and every mail.
usage: evcard_export.py VCARD_TOOL EVCARD_READ"""
import os
import subprocess
import sys
import tempfile

from readers import export_sample, used, numbers, mails, tel_types, fail


def evcard_contacts(evcard, path):
    out = subprocess.run([evcard, path], check=True, capture_output=True, text=True).stdout
    contacts, current = [], None
    for line in out.split('\n'):
        parts = line.split('\t')
        if parts[0] == 'N':
            current = {'nom': parts[1], 'prenom': parts[2], 'tels': [], 'mails': []}
        elif parts[0] == 'TEL':
            current['tels'].append((parts[1], parts[2].upper()))
        elif parts[0] == 'EMAIL':
            current['mails'].append(parts[1])
        elif parts[0] == 'END':
            contacts.append(current)
    return contacts


def main(tool, evcard):
    with tempfile.TemporaryDirectory() as folder:
        cards = used(export_sample(tool, folder))
        got = evcard_contacts(evcard, os.path.join(folder, 'Pavix.vcf'))
        problems = []
        if len(got) != len(cards):
            problems.append(f'EVCard reads {len(got)} contacts of {len(cards)}')
        for (n, card), contact in zip(cards, got):
            want = {'nom': card['nom'], 'prenom': card['prenom'],
                    'tels': [(t, ','.join(tel_types(card, t))) for t in numbers(card)],
                    'mails': mails(card)}
            if contact != want:
                problems.append(f'card {n}: EVCard {contact}, card {want}')
        fail(problems)
        print(f'EVCard reads all {len(cards)} cards, each number with its type')


if __name__ == '__main__':
    main(*sys.argv[1:])
